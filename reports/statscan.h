// The statistics scan: the records of a table read in key order between two
// key values under a condition, each one evaluated into the accumulators or
// the report's store arrays before the chart is drawn.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

namespace statflag {
constexpr std::uint16_t PROGRESS = 1;  // count the rows first and show the progress window
}  // namespace statflag

// Scans `table` under key `key` from the key value `from` up to `to` (empty:
// no limit) for the records meeting `condition` (translated to SQL for the
// server, evaluated again on every row). Per record: with `accumulators`,
// every item of the ";" list `expressions` is evaluated as a number and
// added to the accumulator of its position (at most `count`); without, the
// text is evaluated as an expression list (RD_EXP$ sets _n_ and adds into
// the store array). The table is the current file (FIELD{} references)
// while it is scanned. The table's records, current key and last status, and
// the running scan's condition text are restored afterwards; a scan already
// running on the table goes on where it was.
// With statflag::PROGRESS and a window system the matching rows are
// counted first and the progress window shows one step per record (without
// windows neither is done); Cancel stops with 122 (a
// statement the server is still working on is cancelled there too).
// Returns 0, 127 when no record matched, or the first failure of 128 or
// more (of the reads or of an evaluation).
ErrCode scanTable(std::uint16_t table, std::uint16_t key, StrDesc from, StrDesc to, StrDesc condition,
                  StrDesc expressions, std::uint16_t flags, std::int64_t* accumulators = nullptr,
                  std::uint16_t count = 0);

// Records read by the last scanTable (diagnostics and benchmarks).
std::uint32_t scanTableRecords();

}  // namespace rt
