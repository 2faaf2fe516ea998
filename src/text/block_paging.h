// Paging block records and texts through the slot pools: taking a slot
// (evicting the least recently used unpinned owner to the swap file or to
// a kept record), fetching a record back, and the records made and
// unlinked as the chain changes. Used by the pieces of the text buffer
// that load, expand and shrink blocks; uses the slot pools, the block
// references, the kept records and the swap file.
#pragma once

#include "text/slot_pool.h"
#include "text/text_buffer.h"

namespace vdx {

// Gives back the block's data slot, if any.
void FreeDataSlot(TextBlock* block);
// Takes a slot of a data pool for the block without attaching it: the
// slot is owned by the block and held by a pin of its own until
// AttachDataSlot, so that taking further slots cannot evict it.
[[nodiscard]] Status ReserveDataSlot(SlotPool& pool, TextBlock* block, PoolSlot** out);
// Makes a reserved slot the block's text buffer (the former one, if any,
// is left to the caller).
void AttachDataSlot(TextBlock* block, PoolSlot* slot);
void ReleaseReservedSlot(PoolSlot* slot);
// Reserves and attaches a slot of the pool.
[[nodiscard]] Status TakeDataSlot(SlotPool& pool, TextBlock* block);

}  // namespace vdx
