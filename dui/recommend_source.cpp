/*
 * Holds the process-wide recommendation source as a bare pointer, with no lock and no ownership.
 */
#include "dui/recommend_source.h"

namespace LM {
namespace {
IRecommendSource* g_source = nullptr;
}  // namespace

void SetRecommendSource(IRecommendSource* source) { g_source = source; }
IRecommendSource* GetRecommendSource() { return g_source; }

}  // namespace LM
