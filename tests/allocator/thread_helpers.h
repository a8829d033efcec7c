#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs body(0) .. body(count - 1), each on a thread of its own, all started before any is
// joined.
template <typename Body>
void on_threads(std::size_t count, Body body) {
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        threads.emplace_back(body, i);
    }
    for (std::thread& t : threads) {
        t.join();
    }
}

// One thread kept alive between jobs, so that what it caches survives from one to the next.
class worker {
public:
    worker() : thread([this] { loop(); }) {}
    worker(const worker&) = delete;
    worker& operator=(const worker&) = delete;
    ~worker() {
        {
            const std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    // Runs `job` on the worker and waits for its end.
    void run(std::function<void()> job) {
        std::unique_lock<std::mutex> hold(lock);
        pending = std::move(job);
        wake.notify_all();
        wake.wait(hold, [this] { return !pending; });
    }

private:
    void loop() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [this] { return stopping || pending; });
            if (!pending) {
                return;
            }
            pending();
            pending = nullptr;
            wake.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::function<void()> pending;
    bool stopping = false;
    std::thread thread;
};

// Threads wait here until all `count` of them arrive; reusable round after round.
class barrier {
public:
    explicit barrier(std::size_t count) : count(count) {}
    void arrive_and_wait() {
        std::unique_lock<std::mutex> hold(lock);
        const std::size_t round = rounds;
        if (++arrived == count) {
            arrived = 0;
            ++rounds;
            wake.notify_all();
            return;
        }
        wake.wait(hold, [&] { return rounds != round; });
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    std::size_t count;
    std::size_t arrived = 0;
    std::size_t rounds = 0;
};
