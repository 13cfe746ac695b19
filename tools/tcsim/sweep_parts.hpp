// A sweep spread over machines: each runs a shard of the cases
// (SweepOptions::shard) and writes, beside its table, its part of the
// sweep's results, DIR/sweep-part.txt; `tcsim sweep --merge` joins the
// parts into the table of the whole sweep.
//
// A part is text, a record a line, its fields apart by tabs (a tab, a line
// end or a backslash in a field as \t, \n, \r, \\):
//
//   tcsim sweep part 1
//   scenario  PATH
//   status    STATUS
//   case limit  MILLISECONDS
//   passed on   ARGUMENT              one line each, in order
//   cases     COUNT  FINGERPRINT      of the whole sweep; 16 hex digits
//   distinct  SITES  CALLS            a sweep of distinct call sites only
//   shard     K  N
//   own run hung                      when it did
//   interrupted  SIGNAL               when the sweep was
//   case  NUMBER  HUNG  FUNCTION  NTH  SITE  OCCURRENCE  SITE_CALLS  VERDICT
//   finding  TEXT                     what the case above it broke or committed
//   end   CASES                       how many case lines came before
//
// The parts of one sweep agree in everything up to the shard line and
// cover every shard once.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "sweep_table.hpp"

namespace tcsim {

// A part holds at most this many bytes; a longer file is refused unread.
constexpr std::size_t SWEEP_PART_LIMIT = std::size_t(256) << 20;

void write_sweep_part(const std::string &sweep_dir, const SweepResults &results);

// Reads DIR/sweep-part.txt; false with `error` (one line: the file, the line
// and what is wrong) when it is missing, too large or not a part as above.
bool read_sweep_part(const std::string &sweep_dir, SweepResults &results, std::string &error);

// Joins the parts in `part_dirs` into `out_dir`: sweep.txt, sweep.html,
// junit.xml as the whole sweep's, and stderr.txt, each part's under a line
// naming its shard. Returns the sweep's exit status (write_sweep_results),
// or 2 with one line on standard error when a part cannot be read or the
// parts are not the shards of one sweep.
int merge_sweep_parts(const std::vector<std::string> &part_dirs, const std::string &out_dir, FILE *terminal);

}  // namespace tcsim
