// Swap images of block records: a fixed 56-byte little-endian layout whose
// first 12 bytes (flags and links) can be rewritten alone. Used by the text
// buffer when records leave and re-enter memory.
#include "text/text_block.h"

#include <cstring>


namespace vdx {

// Image layout:
//   0 kind  1 reserved  2 state  3 link flags  4 previous  8 next
//   12 header image  16 text position  20 start offset  24 start line
//   28 capacity  30 used  32 line feeds  34 end column
//   36 last merged size  38 last merged line feeds  40 magic
//   44 start column  48..55 zero

namespace {

constexpr uint32_t kImageMagic = 0x31425856;  // "VXB1"

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

void EncodeImageLinks(const ImageLinks& links, uint8_t* bytes) {
  // Byte 0 (kind) and 1 (reserved) belong to the whole image; only state,
  // links and the two references change in place.
  bytes[2] = links.state;
  bytes[3] = links.links;
  Put32(bytes + 4, links.previous);
  Put32(bytes + 8, links.next);
}

ImageLinks DecodeImageLinks(const uint8_t* bytes) {
  ImageLinks links;
  links.state = bytes[2];
  links.links = bytes[3];
  links.previous = Get32(bytes + 4);
  links.next = Get32(bytes + 8);
  return links;
}

BlockImage EncodeBlockImage(const TextBlock& b) {
  BlockImage image{};
  uint8_t* p = image.data();
  p[0] = b.kind;
  p[1] = b.reserved;
  EncodeImageLinks({b.state, b.links, b.previous, b.next}, p);
  Put32(p + 12, static_cast<uint32_t>(b.header_image));
  Put32(p + 16, static_cast<uint32_t>(b.text_position));
  Put32(p + 20, static_cast<uint32_t>(b.start_offset));
  Put32(p + 24, static_cast<uint32_t>(b.start_line));
  Put16(p + 28, b.capacity);
  Put16(p + 30, b.used);
  Put16(p + 32, b.line_feeds);
  Put16(p + 34, b.end_column);
  Put16(p + 36, b.last_merged_size);
  Put16(p + 38, b.last_merged_line_feeds);
  Put32(p + 40, kImageMagic);
  Put32(p + 44, static_cast<uint32_t>(b.start_column));
  return image;
}

bool DecodeBlockImage(const BlockImage& image, TextBlock* b) {
  const uint8_t* p = image.data();
  if (Get32(p + 40) != kImageMagic) return false;
  if (p[0] != kBlockFileText && p[0] != kBlockVariableText) return false;
  if (Get16(p + 30) > kImageMaxUsed) return false;
  b->kind = p[0];
  b->reserved = p[1];
  ImageLinks links = DecodeImageLinks(p);
  b->state = links.state;
  b->links = links.links;
  b->previous = links.previous;
  b->next = links.next;
  b->header_image = static_cast<int32_t>(Get32(p + 12));
  b->text_position = static_cast<int32_t>(Get32(p + 16));
  b->start_offset = static_cast<int32_t>(Get32(p + 20));
  b->start_line = static_cast<int32_t>(Get32(p + 24));
  b->capacity = Get16(p + 28);
  b->used = Get16(p + 30);
  b->line_feeds = Get16(p + 32);
  b->end_column = Get16(p + 34);
  b->last_merged_size = Get16(p + 36);
  b->last_merged_line_feeds = Get16(p + 38);
  b->start_column = static_cast<int32_t>(Get32(p + 44));
  return true;
}

}  // namespace vdx
