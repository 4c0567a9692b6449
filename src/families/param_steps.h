#pragma once
// A family's register map as a table: one step per transaction, read or written in table
// order. Receive and transmit of every family run through ReadSteps/WriteSteps, so the
// order on the wire is the table and nothing else.

#include "store/report.h"
#include "store/settings.h"
#include "device/register_io.h"

#include <QString>
#include <cstdint>

enum class TStepWidth : uint8_t {
    U16,     // one register, zero-extended
    S16,     // one register, sign-extended
    Pair32,  // two single-register transactions, high word first
    Block32  // one two-register read (function 3) or write (function 16), high word first
};

template <class P>
struct TParamStep {
    int32_t P::*field = nullptr;  // integer field, or
    bool P::*flag = nullptr;      // Boolean field: written as 1 or 0, true when not 0
    uint16_t reg = 0;
    TStepWidth width = TStepWidth::U16;
    int32_t fixed = 0;             // the value written when the step has no field
    uint32_t pauseMs = 0;          // the device needs this pause after the write
    const char* detail = nullptr;  // detail of error 32 when the transaction fails
    bool optional = false;         // a failure is ignored

    constexpr TParamStep Pause(uint32_t ms) const { TParamStep s = *this; s.pauseMs = ms; return s; }
    constexpr TParamStep Detail(const char* text) const { TParamStep s = *this; s.detail = text; return s; }
    constexpr TParamStep Optional() const { TParamStep s = *this; s.optional = true; return s; }
};

template <class P>
constexpr TParamStep<P> StepField(int32_t P::*field, uint16_t reg, TStepWidth width = TStepWidth::U16) {
    TParamStep<P> s;
    s.field = field;
    s.reg = reg;
    s.width = width;
    return s;
}

template <class P>
constexpr TParamStep<P> StepFlag(bool P::*flag, uint16_t reg) {
    TParamStep<P> s;
    s.flag = flag;
    s.reg = reg;
    return s;
}

template <class P>
constexpr TParamStep<P> StepFixed(uint16_t reg, int32_t value) {
    TParamStep<P> s;
    s.reg = reg;
    s.fixed = value;
    return s;
}

namespace param_steps_detail {
inline bool Read(TRegisterIO& io, uint16_t reg, TStepWidth width, int32_t* v) {
    switch (width) {
    case TStepWidth::U16: return io.Read16(reg, v);
    case TStepWidth::S16: return io.Read16Signed(reg, v);
    case TStepWidth::Pair32: return io.Read32(reg, v);
    case TStepWidth::Block32: return io.Read32Block(reg, v);
    }
    return false;
}
inline bool Write(TRegisterIO& io, uint16_t reg, TStepWidth width, int32_t v) {
    switch (width) {
    case TStepWidth::U16:
    case TStepWidth::S16: return io.Write16(reg, v);
    case TStepWidth::Pair32: return io.Write32(reg, v);
    case TStepWidth::Block32: return io.Write32Block(reg, v);
    }
    return false;
}
}  // namespace param_steps_detail

// Reads the steps in order, storing each value at once. Stops at the first step without an
// answer with error 32 (and its detail); fields read before keep their new values.
template <class P, size_t N>
bool ReadSteps(TRegisterIO& io, IReporter& reporter, P& p, const TParamStep<P> (&steps)[N]) {
    for (const TParamStep<P>& s : steps) {
        if (!s.field && !s.flag) continue;  // a fixed value is write-only
        int32_t v = 0;
        if (!param_steps_detail::Read(io, s.reg, s.width, &v)) {
            if (s.optional) continue;
            reporter.ReportError(32, s.detail ? QString::fromUtf8(s.detail) : QString());
            return false;
        }
        if (s.field) p.*s.field = v;
        else p.*s.flag = v != 0;
    }
    return true;
}

// Writes the steps in order with their pauses. Stops at the first step without an answer
// with error 32 (and its detail); later registers of the device stay unchanged.
template <class P, size_t N>
bool WriteSteps(TRegisterIO& io, IReporter& reporter, const P& p, const TParamStep<P> (&steps)[N]) {
    for (const TParamStep<P>& s : steps) {
        const int32_t v = s.field ? p.*s.field : s.flag ? int32_t(p.*s.flag ? 1 : 0) : s.fixed;
        if (!param_steps_detail::Write(io, s.reg, s.width, v) && !s.optional) {
            reporter.ReportError(32, s.detail ? QString::fromUtf8(s.detail) : QString());
            return false;
        }
        if (s.pauseMs) BusyWait(s.pauseMs);
    }
    return true;
}
