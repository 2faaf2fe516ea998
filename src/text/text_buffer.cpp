// Stub bodies; the paged buffer follows.
#include "text/text_buffer.h"

namespace vdx {

void CountLines(const uint8_t*, size_t, uint16_t* line_feeds, int32_t*) { *line_feeds = 0; }
TextBlock* BlockAt(uint32_t index) { return g_pools.headers.slots[index].record.get(); }
uint32_t SlotIndexOf(const TextBlock* block) { return block->header_slot->index; }
void PinBlock(TextBlock*) {}
void UnpinBlock(TextBlock*) {}
bool IsPinned(const TextBlock*) { return false; }
Status NewBlock(TextBuffer*, TextBlock**) { return kErrMemory; }
Status FetchBlock(TextBuffer*, int32_t, TextBlock**) { return kErrMemory; }
Status FirstBlock(TextBuffer*, TextBlock**) { return kErrMemory; }
Status Neighbours(TextBlock*, TextBlock**, TextBlock**) { return kOk; }
Status StepBlock(TextBlock**, int) { return kNoNeighbour; }
Status LoadBlockText(TextBlock*) { return kOk; }
Status ExpandBlock(TextBlock*) { return kOk; }
Status ShrinkBlock(TextBlock*) { return kOk; }
Status InsertBlockAfter(TextBlock*) { return kOk; }
void UnlinkBlock(TextBlock*) {}
void FlushSmallBuffer(uint16_t) {}
void DropBufferBlocks(TextBuffer*) {}
void RecordTextError(TextBuffer* buffer, const std::string& name) { buffer->io_error = kErrAccess; buffer->io_error_name = name; }
Status BeginTextWalk(TextBuffer* buffer, TextWalk* walk) { walk->buffer = buffer; walk->done = true; return kOk; }
Status NextTextPiece(TextWalk*, std::span<const uint8_t>* piece) { *piece = {}; return kOk; }
void EndTextWalk(TextWalk*) {}
std::string CheckTextBuffers() { return {}; }

}  // namespace vdx
