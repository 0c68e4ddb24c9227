// Events from the program to the page: a name ("region:changed") and a JSON payload,
// delivered to every window or page connection from whichever thread emits them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/json.h"

namespace qm {

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(const std::string& name, const Json& payload) = 0;
};

class EventHub {
public:
    void add_sink(std::shared_ptr<EventSink> sink) {
        std::lock_guard lock(mutex_);
        sinks_.push_back(std::move(sink));
    }
    // A failed delivery is ignored.
    void emit(const std::string& name, const Json& payload) {
        std::vector<std::shared_ptr<EventSink>> sinks;
        {
            std::lock_guard lock(mutex_);
            sinks = sinks_;
        }
        for (auto& s : sinks) {
            try {
                s->emit(name, payload);
            } catch (...) {
            }
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<EventSink>> sinks_;
};

}  // namespace qm
