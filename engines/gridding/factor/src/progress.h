// Progress through the spatial library's progress window over a part start ... end of the
// whole; the caller's callback is never called. Off, every report is nothing.
#pragma once
#include <cstdint>

namespace factor {

// end below start, or either above 100.
bool BadRange(uint32_t start, uint32_t end);

class Progress {
public:
    Progress(bool on, uint32_t start, uint32_t end) : on_(on), start_(start), end_(end) {}
    bool On() const { return on_; }
    uint32_t Start() const { return start_; }
    uint32_t End() const { return end_; }
    // p percent of the part: start + trunc(p × (end − start) × 0.01).
    void Report(int32_t percent) const;
    // The position of p percent of the part, for a part of it.
    uint32_t At(int32_t percent) const;

private:
    bool on_;
    uint32_t start_;
    uint32_t end_;
};

// The window of one export: opened with its caption and start percentage, closed by Close.
class ProgressWindow {
public:
    ProgressWindow(bool on, const char *caption, uint32_t start);
    void Close();

private:
    bool on_;
};

} // namespace factor
