// The text the loopback transport holds for its clients: what counts against one client's bytes
// and against all clients' bytes, the order a stream takes it in, and what a client is told of a
// reply that found no room.
#include "shell/client_records.h"

#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

// What a stream took, message by message: "7" for the text of call 7's reply, "7 refused" for
// an error reply to call 7, "event" for anything else; `errors` holds the refusals' texts.
struct Took {
    std::vector<std::string> order;
    std::vector<std::string> errors;
    size_t bytes = 0;
};

Took describe(const std::deque<HeldMessage>& messages) {
    Took took;
    const std::string reply = "event: invoke:reply\ndata: ";
    for (const HeldMessage& m : messages) {
        took.bytes += m.text.size();
        if (m.text.rfind(reply, 0) == 0) {
            const auto json = nlohmann::json::parse(m.text.substr(reply.size()));
            took.order.push_back(std::to_string(json.at("call").get<long long>()) + " refused");
            took.errors.push_back(json.at("error").get<std::string>());
        } else if (m.call) {
            took.order.push_back(std::to_string(*m.call));
        } else {
            took.order.push_back("event");
        }
    }
    return took;
}

using Order = std::vector<std::string>;

TEST(ClientRecords, TextBeingWrittenCountsAgainstItsClientsBytes) {
    ClientRecords records;
    ClientRecord& page = records.client("page");
    records.push(page, std::string(20 * kMiB, 'a'), 1);
    const Took writing = describe(records.take(page));  // a stream writes it, its client does not read
    EXPECT_EQ(writing.order, Order{"1"});
    records.push(page, std::string(20 * kMiB, 'b'), 2);  // 40 MiB beside it: no room
    const Took refused = describe(records.take(page));
    ASSERT_EQ(refused.order, Order{"2 refused"});
    EXPECT_NE(refused.errors[0].find("did not fit beside what this client has not read yet"), std::string::npos);
    EXPECT_NE(refused.errors[0].find("try again"), std::string::npos);
    EXPECT_EQ(records.held(), 20 * kMiB + refused.bytes);

    // Once the stream wrote the first reply (and the refusal), the next one fits.
    records.release("page", writing.bytes);
    records.release("page", refused.bytes);
    EXPECT_EQ(records.held(), 0u);
    records.push(page, std::string(20 * kMiB, 'c'), 3);
    EXPECT_EQ(describe(records.take(page)).order, Order{"3"});
}

TEST(ClientRecords, TheOldestQueuedReplyGivesWayAndItsCallIsToldFirst) {
    ClientRecords records;
    ClientRecord& page = records.client("page");
    for (long long call = 1; call <= 3; call++) records.push(page, std::string(14 * kMiB, 'x'), call);
    const Took took = describe(records.take(page));
    ASSERT_EQ(took.order, (Order{"1 refused", "2", "3"}));
    EXPECT_NE(took.errors[0].find("was dropped for newer messages while this client did not read"), std::string::npos);
    EXPECT_NE(took.errors[0].find("try again"), std::string::npos);
}

TEST(ClientRecords, AStreamThatBreaksGivesWhatItDidNotWriteBackInFront) {
    ClientRecords records;
    ClientRecord& page = records.client("page");
    records.push(page, "first", 1);
    records.push(page, "second", 2);
    std::deque<HeldMessage> taken = records.take(page);
    records.push(page, "third", 3);
    const size_t held = records.held();
    // The stream wrote nothing of what it took: it goes back, newest first, ahead of the third.
    for (auto m = taken.rbegin(); m != taken.rend(); ++m) {
        const size_t size = m->text.size();
        records.put_back(page, std::move(*m), size);
    }
    EXPECT_EQ(records.held(), held);
    EXPECT_EQ(describe(records.take(page)).order, (Order{"1", "2", "3"}));
}

TEST(ClientRecords, AWaitingCallsAnswerIsHeldOrRefused) {
    struct Case {
        const char* name;
        size_t own_queued;     // queued for the answer's client before
        size_t others;         // how many other clients hold 30 MiB each
        bool others_writing;   // their text is being written (else only queued)
        size_t answer;
        const char* refusal;   // part of the refusal, or null when the answer is held
    };
    const Case cases[] = {
        {"a client holding nothing may take a large answer", 0, 0, false, 40 * kMiB, nullptr},
        {"a client holding text is kept to its bytes", kMiB, 0, false, 32 * kMiB,
         "did not fit beside what this client has not read yet"},
        {"text being written to others fills the room of all", 0, 4, true, 10 * kMiB,
         "did not fit beside the answers that clients have not read yet"},
        {"text only queued for others gives way", 0, 4, false, 10 * kMiB, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientRecords records;
        for (size_t i = 0; i < c.others; i++) {
            ClientRecord& other = records.client("other" + std::to_string(i));
            if (c.others_writing) {
                ASSERT_FALSE(records.hold_answer(other, 30 * kMiB).has_value());
            } else {
                records.push(other, std::string(30 * kMiB, 'o'), 100 + static_cast<long long>(i));
            }
        }
        ClientRecord& script = records.client("script");
        if (c.own_queued > 0) records.push(script, std::string(c.own_queued, 's'), 1);
        const size_t held_before = records.held();
        const std::optional<std::string> why = records.hold_answer(script, c.answer);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(why.has_value()) << *why;
            EXPECT_LE(records.held(), kMaxHeldBytes);
        } else {
            ASSERT_TRUE(why.has_value());
            EXPECT_NE(why->find(c.refusal), std::string::npos) << *why;
            EXPECT_EQ(records.held(), held_before);
        }
    }
}

TEST(ClientRecords, TheReplyThatGaveWayForAnotherClientsAnswerIsAnsweredWithAnError) {
    ClientRecords records;
    for (long long i = 0; i < 4; i++) records.push(records.client("other" + std::to_string(i)), std::string(30 * kMiB, 'o'), i);
    ASSERT_FALSE(records.hold_answer(records.client("script"), 10 * kMiB).has_value());
    size_t refused = 0;
    for (long long i = 0; i < 4; i++) {
        const Took took = describe(records.take(records.client("other" + std::to_string(i))));
        if (took.order == Order{std::to_string(i) + " refused"}) {
            refused++;
            EXPECT_NE(took.errors[0].find("did not fit beside the answers that clients have not read yet"),
                      std::string::npos);
        } else {
            EXPECT_EQ(took.order, Order{std::to_string(i)});
        }
    }
    EXPECT_EQ(refused, 1u);
}

}  // namespace
}  // namespace qm
