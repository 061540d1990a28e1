#pragma once
// A road run on a thread of its own, under the starting thread's transfer ticket, so that the test
// can press Pause, Resume and Cancel while it runs and then take its answer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "base/result.hpp"
#include "support/eventually.hpp"
#include "transfer/transfer_control.hpp"

namespace skerry_test {

class RoadRun {
  public:
    void start(std::function<skerryclient_lib::Result<void>()> run) {
        answer_ = outcome_.get_future();
        worker_ = std::jthread(skerryclient_lib::transfer_control::carried(
            [this, run = std::move(run)] { outcome_.set_value(run()); }));
    }
    bool ended() const { return answer_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // The answer, once the road has ended (a test failure when it never does).
    skerryclient_lib::Result<void> finish(std::chrono::seconds limit = std::chrono::seconds(120)) {
        EXPECT_TRUE(eventually([&] { return ended(); }, limit)) << "the road did not end";
        return answer_.get();
    }
    void join() {
        if (worker_.joinable()) worker_.join();
    }

  private:
    std::promise<skerryclient_lib::Result<void>> outcome_;
    std::future<skerryclient_lib::Result<void>> answer_;
    std::jthread worker_;
};

}  // namespace skerry_test
