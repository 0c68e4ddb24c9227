// Cancels by request id: a cancel voids a request that has not begun or is running; one that
// comes after its request ended is dropped, so that a page loaded again, whose request ids start
// over, is not voided by a cancel the page sent before.
#include "seedmap/cancel_requests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qm {
namespace cancel_requests_test {

enum class Step { Cancel, Begin, BeginCancelled, Take, TakeNothing, End };

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
};

const SequenceCase kSequences[] = {
    {"CancelBeforeTheRequestBegins", {Step::Cancel, Step::BeginCancelled, Step::End, Step::TakeNothing}},
    {"CancelWhileItRuns", {Step::Begin, Step::Cancel, Step::Take, Step::End}},
    {"CancelTooLateLeavesNothing", {Step::Begin, Step::Cancel, Step::End, Step::TakeNothing}},
    // The page had not seen the answer yet; then it is loaded again and asks with the same id.
    {"CancelAfterTheEndDoesNotVoidTheIdsNextRequest",
     {Step::Begin, Step::End, Step::Cancel, Step::TakeNothing, Step::Begin, Step::End}},
    {"AnIdBegunAgainCanBeCancelledAgain",
     {Step::Begin, Step::End, Step::Begin, Step::Cancel, Step::Take, Step::End, Step::Cancel, Step::TakeNothing}},
    {"TwoCancelsAreOne", {Step::Cancel, Step::Cancel, Step::Take, Step::TakeNothing}},
};

class CancelSequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(CancelSequences, VoidOnlyRequestsNotYetEnded) {
    // An id of its own per case: the set is shared by the whole program.
    const uint64_t id = 0x5E0A000000ull + uint64_t(&GetParam() - kSequences);
    int at = 0;
    for (const Step step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(at++));
        switch (step) {
            case Step::Cancel: cancel_request(id); break;
            case Step::Begin: EXPECT_FALSE(begin_request(id)); break;
            case Step::BeginCancelled: EXPECT_TRUE(begin_request(id)); break;
            case Step::Take: EXPECT_TRUE(take_cancelled_request(id)); break;
            case Step::TakeNothing: EXPECT_FALSE(take_cancelled_request(id)); break;
            case Step::End: end_request(id); break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, CancelSequences, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CancelRequests, IdZeroIsNeverStored) {
    cancel_request(0);
    EXPECT_FALSE(begin_request(0));
    EXPECT_FALSE(take_cancelled_request(0));
    end_request(0);
}

TEST(CancelRequests, OnlyTheLatestEndsAreRemembered) {
    const uint64_t first = 0x5E0B000000ull;
    for (uint64_t i = 0; i < 5000; i++) {
        EXPECT_FALSE(begin_request(first + i));
        end_request(first + i);
    }
    cancel_request(first);  // forgotten as ended: kept, as for a request that has not come yet
    EXPECT_TRUE(take_cancelled_request(first));
    cancel_request(first + 4999);  // ended lately: dropped
    EXPECT_FALSE(take_cancelled_request(first + 4999));
}

}  // namespace
}  // namespace qm
