/*
 * Counts ended cases and rewrites one terminal line, going back to its start with a carriage
 * return and erasing what a longer text left behind. Workers share the counts, so case_ended and
 * finish hold the mutex while they use them or draw. After finish a further case is still counted
 * but no longer drawn.
 */
#include "sweep_progress.hpp"

#include "terminal_style.hpp"

namespace tcsim {

namespace {

// A terminal is redrawn at most this often.
const std::chrono::milliseconds REDRAW_EVERY(100);

}  // namespace

SweepProgress::SweepProgress(FILE *terminal, std::size_t total)
    : terminal_(terminal),
      shown_(is_terminal(terminal) && total > 0),
      total_(total),
      started_(std::chrono::steady_clock::now()),
      last_shown_(started_) {
    if (shown_) show();
}

void SweepProgress::case_ended(bool clean) {
    std::lock_guard<std::mutex> hold(mutex_);
    ++done_;
    if (!clean) ++not_clean_;
    auto now = std::chrono::steady_clock::now();
    // The last case is drawn even within the 100 ms, so the line does not stop short of the total.
    if (shown_ && (now - last_shown_ >= REDRAW_EVERY || done_ == total_)) {
        last_shown_ = now;
        show();
    }
}

void SweepProgress::show() {
    std::fprintf(terminal_, "\rcases %zu of %zu, %zu not clean", done_, total_, not_clean_);
    if (done_ > 0 && done_ < total_) {
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        // Average time per case times the cases left: 10 of 40 done in 20 s gives 2 s times 30, or
        // 60 s.
        double left = elapsed / static_cast<double>(done_) * static_cast<double>(total_ - done_);
        std::fprintf(terminal_, ", about %.0f s left", left + 0.5);
    }
    std::fputs("\033[K", terminal_);
    std::fflush(terminal_);
}

void SweepProgress::finish() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!shown_) return;
    std::fputs("\r\033[K", terminal_);
    std::fflush(terminal_);
    shown_ = false;
}

}  // namespace tcsim
