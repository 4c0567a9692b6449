#pragma once
// One tick of the window's live page: the raw values of the connected family, read in the
// order its page reads them. The page only shows them; where a value was not answered it
// reports error 32 at the point it meets it.

#include "families/coil/coil_params.h"
#include "families/opt/opt_params.h"
#include "families/pyr/pyr_params.h"
#include "families/spot/spot_params.h"

#include <variant>

struct TLiveTick {
    std::variant<std::monostate, TOPTLive, TCOILLive, TPYRLive, TSPOTLive> values;

    // The values of family F; for a tick of another family, values of which none was answered.
    template <class F>
    F Of() const {
        if (const F* f = std::get_if<F>(&values)) return *f;
        return F();
    }
};
