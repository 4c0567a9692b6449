#pragma once
// Register defaults every simulated family must report, for the tests of the models, of
// tessaro-sim and of the program's master against them.

#include "sim/sim_model.h"

#include <cstdint>

namespace simtest {

using tsim::Family;

struct Default {
    Family family;
    uint16_t reg;
    bool wide;  // 32-bit, high word first
    int32_t value;
};

// The defaults of the parameter-file key tables, plus the extra registers the transfers write.
inline const Default kDefaults[] = {
    {Family::OPT, 127, false, 4},     {Family::OPT, 123, false, 0},    {Family::OPT, 124, false, 0},
    {Family::OPT, 112, false, 1},     {Family::OPT, 113, false, 0},    {Family::OPT, 115, false, 0},
    {Family::OPT, 210, true, 9900},   {Family::OPT, 212, true, 1200},  {Family::OPT, 214, true, 200},
    {Family::OPT, 216, false, 1},     {Family::OPT, 220, true, 10500}, {Family::OPT, 222, true, 1200},
    {Family::OPT, 224, true, 200},    {Family::OPT, 226, false, 1},    {Family::OPT, 230, true, 11100},
    {Family::OPT, 232, true, 1200},   {Family::OPT, 234, true, 200},   {Family::OPT, 236, false, 1},
    {Family::OPT, 242, true, 12000},  {Family::OPT, 240, true, 0},     {Family::OPT, 125, false, 256},
    {Family::OPT, 217, false, 0},     {Family::OPT, 227, false, 0},    {Family::OPT, 237, false, 0},
    {Family::OPT, 244, false, 256},
    {Family::SPOT, 140, false, 512},  {Family::SPOT, 141, false, 8},   {Family::SPOT, 142, false, 4},
    {Family::SPOT, 147, false, 1},    {Family::SPOT, 146, false, 1},   {Family::SPOT, 145, false, 1},
    {Family::SPOT, 143, false, 10},   {Family::SPOT, 250, true, 100},  {Family::SPOT, 252, true, 200},
    {Family::SPOT, 254, false, 10},   {Family::SPOT, 255, false, 0},   {Family::SPOT, 256, true, 100},
    {Family::SPOT, 258, true, 200},   {Family::SPOT, 260, false, 10},  {Family::SPOT, 261, false, 1},
    {Family::SPOT, 22, false, 2},     {Family::SPOT, 264, true, 200},  {Family::SPOT, 262, true, 100},
    {Family::SPOT, 266, true, 0},
    // PYR: the device's own factory values where a zero would be outside the parameter's range.
    {Family::PYR, 23, false, 0},      {Family::PYR, 22, false, 1},     {Family::PYR, 503, false, 0},
    {Family::PYR, 513, false, 1},     {Family::PYR, 501, false, 7},    {Family::PYR, 502, false, 5},
    {Family::PYR, 511, false, 7},     {Family::PYR, 512, false, 5},    {Family::PYR, 504, false, 1},
    {Family::PYR, 514, false, 1},     {Family::PYR, 531, false, 2500}, {Family::PYR, 532, false, 2500},
    {Family::PYR, 521, false, 50},    {Family::PYR, 522, false, 50},   {Family::PYR, 523, false, 2},
    {Family::PYR, 536, false, 0},
    {Family::COIL, 400, false, 0},    {Family::COIL, 401, false, 0},   {Family::COIL, 402, false, 0},
    {Family::COIL, 403, false, 0},    {Family::COIL, 404, false, 0},   {Family::COIL, 405, false, 0},
    {Family::COIL, 406, false, 0},    {Family::COIL, 407, false, 0},   {Family::COIL, 408, false, 0},
    {Family::COIL, 409, false, 0},    {Family::COIL, 410, false, 0},   {Family::COIL, 23, false, 1},
    {Family::COIL, 24, false, 0},     {Family::COIL, 25, false, 1},    {Family::COIL, 27, false, 0},
    {Family::COIL, 28, false, 1},
};


}  // namespace simtest
