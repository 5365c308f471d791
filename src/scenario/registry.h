// The kinds of scenario factors: each folder's declare.h gives its code
// (fixed once given: R's fused_factor() methods write it) and its factory;
// init.cpp defines the table from the registration list.
#ifndef QUORRIN_SCENARIO_REGISTRY_H
#define QUORRIN_SCENARIO_REGISTRY_H

#include <cstddef>
#include <memory>

#include "scenario/factor.h"

namespace quorrin {
namespace scenario {

struct FactorKind {
    int code;
    std::unique_ptr<Factor> (*make)(const Payload&, const Setup&);
};

extern const FactorKind factor_kinds[];
extern const std::size_t factor_kind_count;

}  // namespace scenario
}  // namespace quorrin

#endif
