// The one registry of factor kinds: a record's code names its factory.
#include <cmath>
#include <stdexcept>
#include <string>

#include "host/errors.h"
#include "scenario/factor.h"

namespace quorrin {
namespace scenario {

// A record's kind code is matched against a table to find the factory that builds its factor, and
// the factories read their payloads through the checked readers defined below. at() and whole()
// fetch single values, while read_shift() and read_step_integral() locate runs of values and
// return pointers into the payload, so the records must outlive a factor that keeps them. A
// refused payload ends in Payload::refuse(), which throws with the record's number.
std::unique_ptr<Factor> make_ou(const Payload& payload, const Setup& setup);
std::unique_ptr<Factor> make_cir(const Payload& payload, const Setup& setup);
std::unique_ptr<Factor> make_gbm(const Payload& payload, const Setup& setup);
std::unique_ptr<Factor> make_g2(const Payload& payload, const Setup& setup);
std::unique_ptr<Factor> make_heston(const Payload& payload, const Setup& setup);
// bk: temporary registration
std::unique_ptr<Factor> make_bk(const Payload& payload, const Setup& setup);

namespace {

struct Kind {
    int code;
    std::unique_ptr<Factor> (*make)(const Payload&, const Setup&);
};

// Codes are fixed once given: R's fused_factor() methods write them.
const Kind kinds[] = {
    {1, make_ou},
    {2, make_cir},
    {3, make_gbm},
    {4, make_g2},
    {5, make_heston},
    // bk: temporary registration
    {6, make_bk},
};

}  // namespace

std::unique_ptr<Factor> make_factor(const Payload& payload, const Setup& setup) {
    for (const Kind& kind : kinds) {
        if (kind.code == payload.code) return kind.make(payload, setup);
    }
    // A code such as 7 passes the range test of the record reader and is caught only here.
    // refuse() throws, so no return follows.
    payload.refuse("has the unknown kind code " + std::to_string(payload.code));
}

void Payload::refuse(const std::string& what) const {
    throw std::invalid_argument("Factor record " + std::to_string(factor) + " " + what + ".");
}

// Indices count from 0 but the message counts from 1: at(7) on 7 values says that value 8 is
// needed.
double Payload::at(int j) const {
    if (j < 0 || j >= length) {
        refuse("is too short: it has " + std::to_string(length) + " values, value " +
               std::to_string(j + 1) + " is needed");
    }
    return values[j];
}

// The negated range test also refuses NaN, and it makes the final cast to int well defined.
int Payload::whole(int j, int lowest, int highest, const char* what) const {
    const double v = at(j);
    if (!(v >= lowest && v <= highest) || v != std::floor(v)) {
        refuse(std::string("has ") + what + " " + format_double(v) + "; expected a whole number from " +
               std::to_string(lowest) + " to " + std::to_string(highest));
    }
    return static_cast<int>(v);
}

// The shift takes everything from `first` on, so it must be the payload's last part. With `first`
// 6 and 10 steps, a length of 6 means no shift and 17 a full one; other lengths are refused.
Shift read_shift(const Payload& payload, int first, const Setup& setup) {
    const int rest = payload.length - first;
    if (rest == 0) return Shift{nullptr};
    // In 64 bits: steps may be the largest int.
    const long long points = static_cast<long long>(setup.steps) + 1;
    if (rest != points) {
        payload.refuse("has a shift of " + std::to_string(rest) +
                       " values; expected none or one per time point (" +
                       std::to_string(points) + ")");
    }
    return Shift{payload.values + first};
}

// The kind sits at `at`; kind 1 is followed by `exact` constants, and kinds 1 and 2 by one value
// per step. The last field is the index just after them: with `at` 6 and 10 steps, kind 0 gives 7,
// kind 2 gives 17, and kind 1 with 3 constants gives 20.
StepIntegral read_step_integral(const Payload& payload, int at, int exact, const Setup& setup) {
    const int kind = payload.whole(at, 0, 2, "the kind of its step integral");
    if (kind == 1 && exact == 0) payload.refuse("has no exact integral (kind 1)");
    if (kind == 0) return StepIntegral{0, nullptr, nullptr, at + 1};
    const int constants = kind == 1 ? exact : 0;
    // In 64 bits: steps may be the largest int.
    const long long end = static_cast<long long>(at) + 1 + constants + setup.steps;
    if (end > payload.length) {
        payload.refuse("has " + std::to_string(payload.length) + " values; its step integral needs " +
                       std::to_string(end) + " or more");
    }
    // `end` is at most the payload's int length here, so narrowing it loses nothing.
    return StepIntegral{kind, payload.values + at + 1, payload.values + at + 1 + constants,
                        static_cast<int>(end)};
}

}  // namespace scenario
}  // namespace quorrin
