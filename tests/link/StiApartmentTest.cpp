#include "link/StiApartment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The hand-off between the senders and the apartment thread: every request
// comes back done with its own results, however quickly they follow each
// other and from however many threads (a lost wake-up hangs here).
TEST(StiApartmentTest, EveryRequestComesBackDoneWithItsOwnResultUnderLoad) {
  struct Case {
    const char* what;
    int threads;
    int requests;
    bool slowExecutor;  // the sender sleeps before the apartment is done
  };
  const Case cases[] = {
      {"one sender, back to back", 1, 5000, false},
      {"four senders, back to back", 4, 2000, false},
      {"two senders, executor takes a while", 2, 200, true},
  };
  for (const Case& c : cases) {
    StiApartment apartment;
    std::atomic<int> executed{0};
    std::atomic<bool> onApartmentThread{true};
    ASSERT_TRUE(apartment.Start([&](StiRequest& request) {
      if (std::this_thread::get_id() != apartment.ThreadId()) {
        onApartmentThread = false;
      }
      if (c.slowExecutor) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      request.returnedSize = request.number * 3 + 1;
      request.result = platform::sti::kOk;
      ++executed;
    })) << c.what;
    std::atomic<int> wrong{0};
    {
      std::vector<std::jthread> senders;
      for (int t = 0; t < c.threads; ++t) {
        senders.emplace_back([&, t] {
          for (int i = 0; i < c.requests; ++i) {
            StiRequest request(StiRequestType::DeviceEscape);
            request.number = static_cast<std::uint32_t>(t * 100000 + i);
            apartment.Send(request);
            if (request.result != platform::sti::kOk || request.returnedSize != request.number * 3 + 1) {
              ++wrong;
            }
          }
        });
      }
    }
    EXPECT_EQ(wrong, 0) << c.what;
    EXPECT_EQ(executed, c.threads * c.requests) << c.what;
    EXPECT_TRUE(onApartmentThread) << c.what;
    apartment.Stop();
  }
}

TEST(StiApartmentTest, StopEndsAnIdleThreadAndLaterRequestsAreNotPosted) {
  StiApartment apartment;
  std::atomic<int> executed{0};
  ASSERT_TRUE(apartment.Start([&](StiRequest& request) {
    request.result = platform::sti::kOk;
    ++executed;
  }));
  StiRequest first(StiRequestType::DeviceEscape);
  apartment.Send(first);
  EXPECT_EQ(first.result, platform::sti::kOk);
  // Long enough for the thread to fall asleep waiting for work.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  apartment.Stop();
  EXPECT_FALSE(apartment.Running());

  StiRequest late(StiRequestType::DeviceEscape);
  apartment.Send(late);
  EXPECT_EQ(late.result, platform::sti::kFailure);
  EXPECT_EQ(executed, 1);

  ASSERT_TRUE(apartment.Start([&](StiRequest& request) {
    request.result = platform::sti::kOk;
    ++executed;
  }));
  StiRequest again(StiRequestType::DeviceEscape);
  apartment.Send(again);
  EXPECT_EQ(again.result, platform::sti::kOk);
  EXPECT_EQ(executed, 2);
}

}  // namespace
