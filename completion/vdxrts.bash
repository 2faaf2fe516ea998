# Bash completion for vdxrts and vdxpack: options, the letters of /p: and /a:,
# the values of /v:, programs (.vdp, .vdx and -) after /f:, packed ones after vdxpack -d,
# sources (.vdx) for vdxpack. Source this file, or install it as
# share/bash-completion/completions/vdxrts (and vdxpack).

# The word under the cursor as typed, ':' included (bash splits at ':').
_vdx_current_word() {
  local line=${COMP_LINE:0:COMP_POINT}
  printf '%s' "${line##*[[:space:]]}"
}

# Offers the full words in "$@" for the typed word $1, trimmed to what bash
# replaces (the part after the last ':' when ':' breaks words).
_vdx_reply() {
  local typed=$1 word
  shift
  COMPREPLY=()
  for word in "$@"; do
    [[ $word == "$typed"* ]] || continue
    if [[ $COMP_WORDBREAKS == *:* && $typed == *:* ]]; then
      word=${word#"${typed%:*}":}
    fi
    COMPREPLY+=("$word")
  done
}

# Files and directories (sorted) under the typed prefix; with a pattern,
# only the files that match it; further arguments are offered first.
_vdx_files() {
  local prefix=$1 typed=$2 pattern=$3 name
  shift 3
  local -a words=("$@")
  while IFS= read -r name; do
    if [[ -d $name ]]; then
      words+=("$prefix$name/")
    elif [[ -z $pattern || $name == $pattern ]]; then
      words+=("$prefix$name")
    fi
  done < <(compgen -f -- "$typed" | LC_ALL=C sort)
  _vdx_reply "$prefix$typed" "${words[@]}"
}

# Letters that may follow the text of one /p: group: sign, mode, kinds.
_vdx_perform_words() {
  local typed=$1 group=${1##*:} head letter
  head=${typed%"$group"}
  local -a words=()
  if [[ -z $group ]]; then
    for letter in + - c s d l e a b; do words+=("$head$group$letter"); done
  elif [[ $group == [+-] ]]; then
    for letter in c s d l e a b; do words+=("$head$group$letter"); done
  else
    # The kinds a mode has: no output for confirm and dialog, only replace
    # and write for execute; a batch group takes no kinds.
    local mode=${group#[+-]} kinds='m r s w o a'
    mode=${mode:0:1}
    case $mode in
      [cCdD]) kinds='m r s w a' ;;
      [eE]) kinds='r w a' ;;
      [bB]) kinds='' ;;
    esac
    for letter in $kinds; do
      [[ ${group:1} == *$letter* ]] || words+=("$head$group$letter")
    done
    words+=("$head$group:")
  fi
  printf '%s\n' "${words[@]}"
}

_vdxrts() {
  local typed
  typed=$(_vdx_current_word)
  compopt -o nospace 2>/dev/null
  case $typed in
    /[fF]:*) _vdx_files "${typed:0:3}" "${typed:3}" '*.[vV][dD][pPxX]' "${typed:0:3}-" ;;
    /[cClL]:*) _vdx_files "${typed:0:3}" "${typed:3}" '' ;;
    /[uU]:*) _vdx_files "${typed:0:3}" "${typed:3}" '' "${typed:0:3}-" ;;
    /[vV]:*) _vdx_reply "$typed" "${typed:0:3}lines" "${typed:0:3}bytes" ;;
    /[pP]:*)
      local -a words
      mapfile -t words < <(_vdx_perform_words "$typed")
      _vdx_reply "$typed" "${words[@]}"
      ;;
    /[aA]:*)
      local letter
      local -a words=()
      for letter in + - '!' a h n r s b; do words+=("$typed$letter"); done
      _vdx_reply "$typed" "${words[@]}"
      ;;
    /*)
      _vdx_reply "$typed" /f: /e: /fn /0 /s /s: /x: /xn /a /a: /g /k /p: /b: /bn /l: /u: /v: /j: /c: /nologo /?
      ;;
    -*) _vdx_reply "$typed" --help -h --version ;;
    *) _vdx_files "" "$typed" '' ;;
  esac
  # A space after a finished word; none after a ':' or a directory.
  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} != *[:/] ]]; then
    COMPREPLY[0]+=" "
  fi
}

_vdxpack() {
  local typed previous
  typed=$(_vdx_current_word)
  previous=${COMP_WORDS[COMP_CWORD-1]}
  compopt -o nospace 2>/dev/null
  case $previous in
    -o) _vdx_files "" "$typed" '' ;;
    -d) _vdx_files "" "$typed" '*.[vV][dD][pP]' ;;
    *)
      if [[ $typed == -* ]]; then
        _vdx_reply "$typed" -o -d --check --help -h --version
      else
        _vdx_files "" "$typed" '*.[vV][dD][xX]'
      fi
      ;;
  esac
  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} != */ ]]; then
    COMPREPLY[0]+=" "
  fi
}

complete -F _vdxrts vdxrts
complete -F _vdxpack vdxpack
