// Random search programs and texts for the differential tests of the
// first-byte skip and of the matcher's shortcuts: programs from pieces the
// skip accepts and pieces it must refuse, optionally with chains of class
// elements and bare '*'; texts of a few bytes around the sizes where blocks
// split, and texts of long runs that outlast the match window.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>

namespace vdx::test {

// Programs from pieces: searches the skip accepts, jumps it follows, and
// statements it must refuse (tests, moves, empty or any-byte leads, calls).
class ProgramMaker {
 public:
  explicit ProgramMaker(std::mt19937& rng) : rng_(rng) {}

  // chains: searches may also be chains of classes and '*'.
  std::string Make(bool refusable, bool chains = false) {
    labels_ = 0;
    chains_ = chains;
    std::string p;
    const bool with_begin = Pick(4) == 0;
    if (with_begin) p += "($v = '" + Literal() + "'); (#k = 2); begin: ";
    const int pieces = 1 + Pick(4);
    for (int i = 0; i < pieces; ++i) {
      if (refusable && Pick(3) == 0) {
        p += Refused() + " ";
      } else if (Pick(5) == 0) {
        p += Jump(5) + "; ";  // may read the hit flag before any search
      } else {
        p += Accepted(with_begin) + " ";
      }
    }
    for (int i = 0; i < labels_; ++i) p += "l" + std::to_string(i) + ": ";
    if (Pick(3) == 0) p += "'" + Literal() + "' = '" + Literal() + "';";
    if (Pick(4) == 0) p += " :end; eof: (#e = #e + 1); (#exit_code = #e + 2);";
    return p;
  }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string Literal() {
    static const char kBytes[] = "abAB1-_ \\n";
    std::string s;
    const int n = 1 + Pick(3);
    for (int i = 0; i < n; ++i) {
      int k = Pick(9);
      if (kBytes[k] == '\\') {
        s += "\\n";
      } else {
        s += kBytes[k];
      }
    }
    return s;
  }

  std::string Replacement() {
    switch (Pick(6)) {
      case 0: return "";
      case 1: return " = ''";
      case 2: return " = '" + Literal() + "'";
      case 3: return " = *1 + *1";
      case 4: return " = 1";
      default: return " = '<' + *1 + '>'";
    }
  }

  // A chain of classes and '*', with or without a string it must contain.
  std::string Chain(bool with_begin) {
    static const char* kClasses[] = {"*", "*(letters)", "*(digits)", "*(-digits)", "*('ab')",
                                     "*(ws + specials)", "?", "* length(0..3)", "*(letters) length(2..)",
                                     "*('a') length 3"};
    std::string s;
    const int elements = 2 + Pick(3);
    for (int i = 0; i < elements; ++i) {
      if (i > 0) s += " + ";
      switch (Pick(6)) {
        case 0: s += "'" + Literal() + "'"; break;
        case 1: s += "'" + Literal() + "'" + (Pick(2) ? " word" : " case_sensitive"); break;
        case 2: s += with_begin ? "$v" : "'x' cword"; break;
        default: s += kClasses[Pick(static_cast<int>(std::size(kClasses)))]; break;
      }
      if (Pick(8) == 0) s += i % 2 ? " > $c" : " >> $d";
    }
    return s;
  }

  std::string Search(bool with_begin) {
    std::string s;
    switch (Pick(10)) {
      case 0: s = "<" + std::to_string(1 + Pick(4)) + "..> "; break;
      case 1: s = "<" + std::to_string(1 + Pick(3)) + "> "; break;
      default: break;
    }
    if (chains_ && Pick(2) == 0) return s + Chain(with_begin) + Replacement();
    switch (Pick(with_begin ? 9 : 8)) {
      case 0: s += "'" + Literal() + "' case_sensitive"; break;
      case 1: s += "'" + Literal() + "' word"; break;
      case 2: s += "'" + Literal() + "' cword > $c"; break;
      case 3: s += "*(digits) length " + std::to_string(1 + Pick(3)) + " + '" + Literal() + "'"; break;
      case 4: s += "?('ab' + digits) + '" + Literal() + "'"; break;
      case 5: s += "*(-letters) length(1..3)"; break;
      case 6: s += "'" + Literal() + "' + *(digits) length(0..2) + 'b'"; break;
      case 8: s += "$v"; break;
      default: s += "'" + Literal() + "'"; break;
    }
    return s + Replacement();
  }

  std::string Jump(int kinds = 6) {
    switch (Pick(kinds)) {
      case 0: return ":true end";
      case 1: return ":false end";
      case 2: return ":true stop";
      case 3: return ":true l" + std::to_string(labels_++);
      case 4: return ":false l" + std::to_string(labels_++);
      default: return ":true begin";
    }
  }

  std::string Accepted(bool with_begin) {
    std::string s = Search(with_begin);
    if (Pick(2) == 0) s += " " + Jump();
    return s + ";";
  }

  std::string Refused() {
    switch (Pick(7)) {
      case 0: return "(#n = #n + 1);";
      case 1: return "'a' :true <+2>;";
      case 2: return ":<+1>;";
      case 3: return "'' = '-' :true end;";
      case 4: return "* length(1) + 'b' = 'B';";
      case 5: return "*(digits) length(0..2) + 'a' = 'A';";
      default: return "$num(#n) = 'N';";
    }
  }

  std::mt19937& rng_;
  int labels_ = 0;
  bool chains_ = false;
};

// A program of the maker above with state that may cross from one file to
// the next: variables read before they are assigned, #open, #exit_code
// from earlier files; or the same kinds of statement where every file
// assigns first. *dependent says which the piece is (the maker's own
// program may make it dependent too).
inline std::string MakeAcrossFiles(std::mt19937& rng, ProgramMaker& maker, bool* dependent) {
  struct Piece {
    const char* text;
    bool dependent;
  };
  static const Piece kPieces[] = {
      {"(#count = #count + 1); (display = 'file ' + $num(#count) + nl);", true},
      {"(#count = 0); 'a' :false skip; (#count = 1); skip: (display = $num(#count) + nl);", false},
      {"(#notes = #open('notes.txt', 'w')); :<window #notes>; :<++>; '' = $file(0) + nl; "
       ":<window 0>;",
       true},
      {"(#exit_code = #exit_code + 1);", true},
      {"'1' :false skip; (#exit_code = #line() + 2); skip:;", false},
      {"'b' *(digits) > $last; (display = $last + nl);", true},
      {"(display = $upper($file(0)) + ' ' + $num(#window(-1)) + nl);", false},
      {"($seen = $seen + 'x'); (display = $seen + nl);", true},
      {"($seen = 'x'); ($seen = $seen + 'y'); (display = $seen + nl);", false},
      {"'a' *(letters) length(1..4) = $num(#line()) + ':' + $num(#column());", false},
      {"(display = 'a line long enough to wrap at the screen width of the log, "
       "and a little more text after it' + nl);",
       false},
  };
  const Piece& piece = kPieces[rng() % std::size(kPieces)];
  *dependent = piece.dependent;
  std::string program = maker.Make(rng() % 3 == 0);
  return rng() % 2 == 0 ? std::string(piece.text) + " " + program
                        : program + " " + piece.text;
}

inline std::string RandomText(std::mt19937& rng, size_t size) {
  static const char kBytes[] = "aaabbAB11-_  \n\t\r9x";
  std::string t(size, ' ');
  for (char& c : t) c = kBytes[rng() % (sizeof kBytes - 1)];
  return t;
}

// Runs of one byte, some longer than the 1000-byte match window, between
// stretches of random bytes.
inline std::string RandomRunsText(std::mt19937& rng, size_t size) {
  static const char kRuns[] = "aab1 x";
  std::string t;
  while (t.size() < size) {
    if (rng() % 2) {
      t.append(1 + rng() % 2500, kRuns[rng() % (sizeof kRuns - 1)]);
    } else {
      t += RandomText(rng, 1 + rng() % 60);
    }
  }
  t.resize(size);
  return t;
}

// Sizes around the block sizes (4096 and 8192 bytes) and the 1000 bytes the
// cursor keeps ahead.
inline size_t RandomSize(std::mt19937& rng) {
  static const size_t kEdges[] = {0, 1, 999, 1000, 3072, 4096, 8192, 9191, 12288, 16384};
  const size_t edge = kEdges[rng() % std::size(kEdges)];
  return edge + rng() % 40 - (edge >= 20 ? 20 : 0);
}

}  // namespace vdx::test
