/*
 * Runs one thread that owns every parked connection: park_stream and park_call hand sockets over
 * under mutex_, and answer_call, queue_reply and broadcast add text, each then writing the eventfd
 * so run() leaves poll. Each turn of run() first, under the lock, fills streams from their
 * client's queue, closes stalled connections and builds the poll set. Then, without the lock, it
 * frees spent text and runs deferred cancels, and it polls. Under the lock again it discards
 * input, writes what each socket takes and closes broken or finished connections. streamless_
 * keeps clients whose stream ended until a new stream opens or their grace runs out.
 */
#include "shell/outbox.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

#include "shell/app_config.h"

namespace qm {

namespace {

using OutboxClock = std::chrono::steady_clock;

// A stream silent this long gets a keep-alive comment chunk; it is also the longest timeout run()
// ever gives poll.
constexpr auto kKeepAlive = std::chrono::seconds(10);
// A connection the outbox has text for that takes none of it for this long is closed.
constexpr auto kStallLimit = std::chrono::seconds(5);

}  // namespace

// Total bytes of this piece, which write_out compares with sent; e.g. a 5-byte chunk "5\r\n" +
// "hello" + "\r\n" is 3 + 5 + 2 = 10.
size_t Outbox::Outgoing::size() const { return head.size() + body.size() + std::strlen(tail); }

Outbox::Outbox(CancelCalls cancel) : cancel_(std::move(cancel)) {
    // Non-blocking, so wake() never blocks; the counter adds up any number of wakes into one
    // readable event that run() drains.
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Outbox::~Outbox() { ::close(wake_fd_); }

void Outbox::wake() {
    const uint64_t one = 1;
    // Adds one to the counter, making wake_fd_ readable so a poll() in run() returns; the result
    // is not checked.
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void Outbox::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so run() sees it at the top of its next turn; the wake ends a poll
        // that could otherwise sleep up to kKeepAlive.
        stopping_ = true;
    }
    wake();
}

// Every parked response closes its connection; a known length gives Content-Length, none (a
// stream) gives chunked transfer encoding, which chunk() then frames.
std::string Outbox::response_head(int status, const char* reason, const char* type, std::optional<size_t> length) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
                       "\r\nCache-Control: no-store\r\nContent-Security-Policy: " + kPageCsp +
                       "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
    head += length ? "Content-Length: " + std::to_string(*length) + "\r\n" : "Transfer-Encoding: chunked\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

// Frames one chunk: the body length in hex, CRLF, body, CRLF; e.g. a 26-byte message gets the size
// line "1a\r\n". 24 bytes fit any 64-bit length in hex plus CRLF and the terminator.
Outbox::Outgoing Outbox::chunk(std::string message, size_t counted) {
    char size_line[24];
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", message.size());
    return Outgoing{size_line, std::move(message), "\r\n", counted, 0, std::nullopt};
}

void Outbox::append(Parked& p, Outgoing o, OutboxClock::time_point now) {
    // The stall clock starts when text reaches an empty queue, so a connection with nothing to
    // write is never counted as stalled.
    if (p.out.empty()) p.progress = now;
    p.out.push_back(std::move(o));
}

bool Outbox::calls_full() {
    std::lock_guard lock(mutex_);
    return calls_open_ >= kMaxWaitingCalls;
}

// At kMaxStreams, closes an older stream of the same client, or else the oldest stream of a client
// that never called, or else the stream of the client whose last call is the oldest.
void Outbox::make_room_for_stream(const std::string& client_id, OutboxClock::time_point now) {
    if (streams_open_ < kMaxStreams) return;
    // Clients without a record or without a call sort as time_point::min(), so their streams are
    // chosen before any of a client that has called.
    auto last_call = [this](const Parked& p) {
        const ClientRecord* c = records_.find(p.client);
        return c == nullptr || !c->last_call ? OutboxClock::time_point::min() : *c->last_call;
    };
    auto victim = parked_.end();
    for (auto it = parked_.begin(); it != parked_.end(); ++it) {
        if (!it->second.stream) continue;
        // A stream of the same client wins at once and ends the scan.
        if (it->second.client == client_id) {
            victim = it;
            break;
        }
        // The strict comparison keeps the earlier entry on ties; parked_ is ordered by increasing
        // id, so the stream parked first gives way.
        if (victim == parked_.end() || last_call(it->second) < last_call(victim->second)) victim = it;
    }
    if (victim == parked_.end()) return;
    const std::string client = victim->second.client;
    After none;  // a stream leaves nothing to run
    close_parked(victim, none, now);
    // The displaced client is checked by run() like any other that lost its stream: its work is
    // cancelled unless it returns within kClientGoneGrace.
    streamless_.insert(client);
}

void Outbox::park_stream(int sock, const std::string& client_id) {
    {
        std::lock_guard lock(mutex_);
        const auto now = OutboxClock::now();
        // Room is made before the record changes, so a same-client victim first lowers streams,
        // then the new stream raises it again.
        make_room_for_stream(client_id, now);
        ClientRecord& c = records_.client(client_id);
        c.streams++;
        c.had_stream = true;
        c.last_seen = now;
        Parked p;
        p.sock = sock;
        p.stream = true;
        p.client = client_id;
        p.keep_alive = now + kKeepAlive;
        // The head and the ready event are counted 0, so close_parked never puts them back into
        // the client's queue.
        append(p, Outgoing{response_head(200, "OK", "text/event-stream", std::nullopt), "", "", 0, 0, std::nullopt}, now);
        // The retry field sets the EventSource reconnect delay to kStreamRetryMs.
        append(p, chunk("event: ready\ndata: {}\nretry: " + std::to_string(kStreamRetryMs) + "\n\n", 0), now);
        parked_.emplace(next_parked_++, std::move(p));
        streams_open_++;
    }
    wake();
}

// Nothing is queued yet: the connection is only watched for hang-up until answer_call adds the
// answer, found by the returned id. The cap is not checked here; callers ask calls_full() first.
uint64_t Outbox::park_call(int sock, const std::string& client_id, uint64_t call_key) {
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        Parked p;
        p.sock = sock;
        p.client = client_id;
        p.call_key = call_key;
        id = next_parked_++;
        parked_.emplace(id, std::move(p));
        calls_open_++;
    }
    wake();
    return id;
}

void Outbox::answer_call(uint64_t id, std::string body) {
    std::string refused_body;  // an answer that found no room is freed after the lock
    {
        std::lock_guard lock(mutex_);
        auto it = parked_.find(id);
        if (it == parked_.end()) {
            // The connection is already closed: the body moves into refused_body so its memory is
            // freed after the lock is released, not under it.
            refused_body.swap(body);
            return;
        }
        const size_t size = body.size();
        Outgoing answer;
        // A returned reason means the client's or the global room cannot take size more bytes; the
        // accepted answer carries counted = size, released by write_out once written or by
        // close_parked.
        if (auto why = records_.hold_answer(records_.client(it->second.client), size)) {
            refused_body.swap(body);
            Json refused = Json::object();
            refused["ok"] = false;
            refused["error"] = std::move(*why);
            std::string text = refused.dump();
            answer = Outgoing{response_head(503, "Service Unavailable", "application/json", text.size()),
                              std::move(text), "", 0, 0, std::nullopt};
        } else {
            answer = Outgoing{response_head(200, "OK", "application/json", size), std::move(body), "", size, 0,
                              std::nullopt};
        }
        // Makes run() close the connection once out is empty, and keeps close_parked from
        // cancelling the call's work.
        it->second.answered = true;
        append(it->second, std::move(answer), OutboxClock::now());
    }
    wake();
}

void Outbox::queue_reply(const std::string& client_id, long long call_id, std::string message) {
    {
        std::lock_guard lock(mutex_);
        // Only records the message; fill_stream hands it to the client's stream on the next turn
        // of run(), which the wake starts.
        records_.push(records_.client(client_id), std::move(message), call_id);
    }
    wake();
}

void Outbox::broadcast(const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        records_.broadcast(message);
    }
    wake();
}

std::string Outbox::turn_of(const std::string& client_id) {
    std::lock_guard lock(mutex_);
    const ClientRecord* c = records_.find(client_id);
    // An empty or unknown client gets the shared turn.
    if (c == nullptr || client_id.empty()) return {};
    // E.g. a page whose stream broke one second ago keeps its own turn while it reconnects.
    const bool page = c->streams > 0 || (c->had_stream && OutboxClock::now() - c->stream_ended < kClientGoneGrace);
    return page ? "page " + client_id : std::string();
}

void Outbox::seen(const std::string& client_id) {
    std::lock_guard lock(mutex_);
    ClientRecord& c = records_.client(client_id);
    c.last_seen = OutboxClock::now();
    // last_call feeds make_room_for_stream's choice; last_seen restarts the grace run() checks for
    // streamless clients.
    c.last_call = c.last_seen;
}

// Writes what a parked connection has waiting as far as the socket takes it; false when
// the connection broke.
bool Outbox::write_out(Parked& p, OutboxClock::time_point now) {
    while (!p.out.empty()) {
        Outgoing& o = p.out.front();
        iovec parts[3];
        int count = 0;
        // sent counts across head, body and tail together; e.g. sent 5 with a 3-byte head skips
        // the head and starts the body at offset 2.
        size_t skip = o.sent;
        const std::string_view pieces[3] = {o.head, o.body, o.tail};
        for (const std::string_view piece : pieces) {
            if (skip >= piece.size()) {
                skip -= piece.size();
                continue;
            }
            // iovec takes a non-const pointer; sendmsg only reads from it.
            parts[count].iov_base = const_cast<char*>(piece.data() + skip);
            parts[count].iov_len = piece.size() - skip;
            ++count;
            skip = 0;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        // MSG_DONTWAIT keeps the write from blocking under the lock; MSG_NOSIGNAL makes a closed
        // peer an error instead of SIGPIPE.
        const ssize_t n = ::sendmsg(p.sock, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full socket buffer is not a break: the rest waits for the next POLLOUT.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        p.progress = now;
        o.sent += static_cast<size_t>(n);
        // Partly written: progress was still noted, so a slow reader is not taken for stalled.
        if (o.sent < o.size()) return true;
        // Counted bytes stop being held only once the whole piece is written.
        records_.release(p.client, o.counted);
        spent_.push_back(std::move(o));  // freed after the lock: a large answer's pages go back then
        p.out.pop_front();
    }
    return true;
}

// Gives a stream's client its queue when the stream has nothing to write, or a keep-alive
// when it has been silent for a while.
void Outbox::fill_stream(Parked& p, OutboxClock::time_point now) {
    // Refills only an empty queue, so a slow stream leaves its client's messages in the records
    // instead of copying them all into out.
    if (!p.out.empty()) return;
    ClientRecord* c = records_.find(p.client);
    if (c != nullptr && (!c->queue.empty() || !c->failed.empty() || c->dropped > 0)) {
        for (HeldMessage& message : records_.take(*c)) {
            const size_t size = message.text.size();
            Outgoing o = chunk(std::move(message.text), size);
            // The call id travels with the message so close_parked can put it back intact.
            o.call = message.call;
            append(p, std::move(o), now);
        }
    } else if (now >= p.keep_alive) {
        append(p, chunk(": keep-alive\n\n", 0), now);
    }
    // Any write, message or keep-alive, pushes the next keep-alive kKeepAlive away.
    if (!p.out.empty()) p.keep_alive = now + kKeepAlive;
}

// Closes a parked connection. A stream's unsent messages go back to its client's queue for
// its next stream; a waiting call that was not answered yet has its work cancelled (by
// `after`, to be run without the lock).
void Outbox::close_parked(ParkedMap::iterator it, After& after, OutboxClock::time_point now) {
    Parked& p = it->second;
    if (p.stream) {
        ClientRecord& c = records_.client(p.client);
        // Unsent messages go back last first, each whole, even when part of it was written;
        // uncounted pieces such as the head, ready and keep-alives are skipped.
        for (auto o = p.out.rbegin(); o != p.out.rend(); ++o) {
            if (o->counted == 0) continue;
            records_.put_back(c, HeldMessage{std::move(o->body), o->call}, o->counted);
        }
        c.streams--;
        c.last_seen = now;
        // stream_ended starts the grace that turn_of and run() measure from.
        if (c.streams == 0) c.stream_ended = now;
        streams_open_--;
    } else {
        calls_open_--;
        // A call's unwritten answer releases its held bytes here, since write_out never reached
        // them.
        for (const Outgoing& o : p.out) records_.release(p.client, o.counted);
        if (!p.answered && p.call_key != 0) {
            // Deferred into after so cancel_ runs once the outbox lock is released.
            after.push_back([this, client = p.client, key = p.call_key] { cancel_(client, key); });
        }
    }
    ::shutdown(p.sock, SHUT_RDWR);
    ::close(p.sock);
    for (Outgoing& o : p.out) spent_.push_back(std::move(o));
    // Erasing invalidates it; callers pass it++ so their own iterator has moved on.
    parked_.erase(it);
}

void Outbox::run() {
    pthread_setname_np(pthread_self(), "http-outbox");
    std::vector<pollfd> polled;
    std::vector<uint64_t> ids;
    After after;
    std::vector<Outgoing> spent;
    for (;;) {
        int timeout;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            const auto now = OutboxClock::now();
            auto next = now + kKeepAlive;
            // Slot 0 is the eventfd; ids[0] is a placeholder so ids[i] matches polled[i].
            polled.assign(1, pollfd{wake_fd_, POLLIN, 0});
            ids.assign(1, 0);
            for (auto it = parked_.begin(); it != parked_.end();) {
                Parked& p = it->second;
                if (p.stream) fill_stream(p, now);
                // No byte written for kStallLimit while text waits: the connection is closed.
                if (!p.out.empty() && now - p.progress >= kStallLimit) {
                    const std::string stream_client = p.stream ? p.client : std::string();
                    close_parked(it++, after, now);
                    // The client was copied before close_parked destroyed p.
                    if (!stream_client.empty()) streamless_.insert(stream_client);
                    continue;
                }
                if (!p.out.empty()) next = std::min(next, p.progress + kStallLimit);
                if (p.stream) next = std::min(next, p.keep_alive);
                // Errors and hang-ups are always reported; the end of input only once.
                short events = p.input_ended ? 0 : POLLIN | POLLRDHUP;
                // POLLOUT only when there is text, so an idle socket does not wake poll at once.
                if (!p.out.empty()) events |= POLLOUT;
                polled.push_back(pollfd{p.sock, events, 0});
                ids.push_back(it->first);
                ++it;
            }
            for (auto it = streamless_.begin(); it != streamless_.end();) {
                ClientRecord* c = records_.find(*it);
                if (c != nullptr && c->streams > 0) {
                    it = streamless_.erase(it);
                } else if (c != nullptr && now - c->last_seen < kClientGoneGrace) {
                    next = std::min(next, c->last_seen + kClientGoneGrace);
                    ++it;
                } else {
                    // Grace over with no stream back: all of the client's work is cancelled (key
                    // 0).
                    after.push_back([this, client = *it] { cancel_(client, 0); });
                    it = streamless_.erase(it);
                }
            }
            // Rounded up so poll does not return just before the deadline and spin; e.g. 1.2 ms
            // left gives 2.
            timeout = static_cast<int>(
                std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(next - now).count()));
        }
        // Text freed here, outside the lock.
        spent.swap(spent_);
        spent.clear();
        for (auto& f : after) f();
        after.clear();
        // Any poll error other than EINTR ends the loop, which then closes every connection.
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
        // Reading drains the counter so the eventfd stops reporting readable.
        if (polled[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
        }
        {
            std::lock_guard lock(mutex_);
            const auto now = OutboxClock::now();
            for (size_t i = 1; i < polled.size(); ++i) {
                const short revents = polled[i].revents;
                if (revents == 0) continue;
                auto it = parked_.find(ids[i]);
                // park_stream on another thread may have closed it meanwhile through
                // make_room_for_stream.
                if (it == parked_.end()) continue;
                Parked& p = it->second;
                bool gone = (revents & (POLLERR | POLLHUP)) != 0;
                bool input_end = (revents & POLLRDHUP) != 0;
                if (!gone && !input_end && (revents & POLLIN)) {
                    char discard[4096];  // a request is read whole before it is parked
                    const ssize_t n = ::recv(p.sock, discard, sizeof discard, MSG_DONTWAIT);
                    // recv returning 0 is the peer's end of input.
                    input_end = n == 0;
                    gone = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
                }
                if (!gone && input_end) {
                    if (p.stream) {
                        // A stream's client ending its input counts as gone.
                        gone = true;
                    } else if (!p.input_ended) {
                        // Closed, or only done sending: an interim answer tells which (a closed
                        // socket answers it with a reset, reported as an error).
                        p.input_ended = true;
                        // With an answer already queued, writing it tests the socket the same way,
                        // so no interim is added.
                        if (p.out.empty()) append(p, Outgoing{"HTTP/1.1 100 Continue\r\n\r\n", "", "", 0, 0, std::nullopt}, now);
                    }
                }
                if (!gone && (revents & POLLOUT)) gone = !write_out(p, now);
                // A call closes once its answer has been written completely.
                const bool finished = !p.stream && p.answered && p.out.empty();
                if (gone || finished) {
                    // The client is watched for its grace before its work is cancelled.
                    if (p.stream) streamless_.insert(p.client);
                    close_parked(it, after, now);
                }
            }
        }
        spent.swap(spent_);
        spent.clear();
        for (auto& f : after) f();
        after.clear();
    }
    std::lock_guard lock(mutex_);
    for (auto it = parked_.begin(); it != parked_.end();) {
        Parked& p = it->second;
        p.answered = true;  // stopping: nothing to cancel
        // answered is forced true, so close_parked queues no cancels and after need not run.
        close_parked(it++, after, OutboxClock::now());
    }
}

}  // namespace qm
