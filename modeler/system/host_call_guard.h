// The C functions the plug-in calls run the stand-in's C++ code, which can
// run out of memory (std::bad_alloc). No exception may unwind into the
// plug-in's code, which is built without them and would be left with its
// tables half made, so every function the host hands the plug-in is given as
// guarded<function>: a failed allocation is noted and the call gives its
// failure value (null, 0, or the value named), and once the plug-in has
// returned, the activation throws std::bad_alloc in the host's own code.
#pragma once

#include <new>
#include <stdexcept>
#include <type_traits>

namespace modeler {

// Notes, tells, or tells and forgets that a host call ran out of memory
// during the activation running now.
void noteHostOutOfMemory();
bool hostRanOutOfMemory();
bool takeHostOutOfMemory();

template <auto Function, auto... Failure>
struct GuardedCall;

template <class Result, class... Args, Result (*Function)(Args...), auto... Failure>
struct GuardedCall<Function, Failure...> {
    static Result failure() {
        if constexpr (std::is_void_v<Result>) return;
        else if constexpr (sizeof...(Failure) > 0) return Result(Failure...);
        else return Result{};
    }
    static Result call(Args... args) noexcept {
        // Once one call ran out, the rest fail at once: the activation's
        // work is lost already, and a plug-in going on through thousands of
        // calls would otherwise wait for each to run out again.
        if (hostRanOutOfMemory()) return failure();
        try {
            return Function(args...);
        } catch (const std::bad_alloc&) {
            noteHostOutOfMemory();
            return failure();
        } catch (const std::length_error&) {  // a table asked for more than memory can index
            noteHostOutOfMemory();
            return failure();
        }
    }
};

template <auto Function, auto... Failure>
constexpr auto guarded = &GuardedCall<Function, Failure...>::call;

}  // namespace modeler
