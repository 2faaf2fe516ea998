// The text walk: a buffer's text handed out in order, one block at a time,
// for writing it out without a window. Part of the text buffer; uses
// stepping along the chain and loading block texts.
#include "text/cursor_gap.h"
#include "text/text_buffer.h"

namespace vdx {

Status BeginTextWalk(TextBuffer* buffer, TextWalk* walk) {
  CloseCursorGap();
  *walk = TextWalk{};
  walk->buffer = buffer;
  TextBlock* first = nullptr;
  Status status = FirstBlock(buffer, &first);
  if (status != kOk) return status;
  PinBlock(first);
  walk->block = first;
  return kOk;
}

Status NextTextPiece(TextWalk* walk, std::span<const uint8_t>* piece) {
  *piece = {};
  if (walk->done || walk->block == nullptr) {
    walk->done = true;
    return kOk;
  }
  TextBlock* b = walk->block;
  if (walk->handed) {
    walk->position =
        static_cast<int32_t>(static_cast<uint32_t>(walk->position) + b->used);
    TextBlock* next = b;
    Status status = StepBlock(&next, 1);
    if (status == kNoNeighbour) {
      EndTextWalk(walk);
      walk->done = true;
      return kOk;
    }
    if (status != kOk) return status;
    PinBlock(next);
    UnpinBlock(b);
    walk->block = b = next;
    walk->handed = false;
  }
  if (b->data == nullptr) {
    Status status = LoadBlockText(b);
    if (status != kOk) return status;
  }
  TouchBlock(b);
  *piece = std::span<const uint8_t>(b->data, b->used);
  walk->handed = true;
  return kOk;
}

void EndTextWalk(TextWalk* walk) {
  UnpinBlock(walk->block);
  walk->block = nullptr;
}

}  // namespace vdx
