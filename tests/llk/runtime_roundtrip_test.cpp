// Requests handed to an active object through its store and the scheduler,
// the way actors serve their callers: many callers at once, one activation
// at a time, and a caller that gives up withdraws its request.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "llk/core/AutoreleasePool.h"
#include "llk/core/Ref.h"
#include "llk/runtime/cActiveScheduler.h"
#include "llk/runtime/cObjectWorks.h"
#include "llk/runtime/cRequest.h"
#include "llk/system/cMutex.h"
#include "tests/llk/runtime_test_support.h"

namespace llk {
namespace {

using test_support::Gate;

// Serves requests from its store: the first submission posts one unit of
// work, which takes requests until none is left. A request of kind 2 blocks
// until the gate opens.
class cServer : public pActiveObject {
 public:
  Status Init() override {
    works_ = Retained(cObjectWorks::Create(8, nullptr));
    return works_ ? kOk : kNoMemory;
  }
  ~cServer() override { ReleaseIf(works_); }

  Status Submit(cActiveScheduler* scheduler, cRequest* request) {
    cMutex* lock = works_->Lock();
    lock->Lock();
    Status status = works_->Submit(request, 0);
    if (status == kOk && !scheduled_) {
      scheduled_ = true;
      status = scheduler->Post(this, 0, 0, 0, nullptr, 0);
      if (status != kOk) scheduled_ = false;
    }
    lock->Unlock();
    return status;
  }
  cObjectWorks* Works() const { return works_; }

  Status OnActivation(const uint64_t*, pObject*) override {
    if (inside_.fetch_add(1) != 0) overlapped_ = true;
    cMutex* lock = works_->Lock();
    for (;;) {
      lock->Lock();
      pObject* object = nullptr;
      if (works_->Take(&object) != kOk) {
        scheduled_ = false;
        lock->Unlock();
        break;
      }
      lock->Unlock();
      auto* request = static_cast<cRequest*>(object);
      if (request->Kind() == 2) {
        entered.Open();
        gate.Pass();
      }
      ++served;
      request->SetResult(request->Tag() * 2);
      works_->Complete(object);
    }
    inside_.fetch_sub(1);
    return kOk;
  }

  Gate gate;
  Gate entered;
  std::atomic<int> served{0};
  std::atomic<bool> overlapped_{false};

 private:
  cObjectWorks* works_ = nullptr;
  bool scheduled_ = false;  // under the store's lock
  std::atomic<int> inside_{0};
};

class RoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScopedPool setup;
    scheduler = cActiveScheduler::Create(cActiveScheduler::DefaultConfiguration(), nullptr, nullptr);
    ASSERT_TRUE(scheduler);
    server = CreateAutoreleased<cServer>();
    ASSERT_TRUE(server);
    ASSERT_EQ(scheduler->Register(server, 0), kOk);
  }
  void TearDown() override {
    if (scheduler) scheduler->UnregisterAll();
  }
  static Ref<cRequest> NewRequest(uint32_t kind, uint32_t tag) {
    ScopedPool pool;
    Ref<cRequest> request = cRequest::Create();
    request->SetKindAndTag(kind, tag);
    request->SetResult(kAborted);
    return request;
  }

  Ref<cActiveScheduler> scheduler;
  Ref<cServer> server;
};

TEST_F(RoundTripTest, ConcurrentCallersAreAnsweredOneActivationAtATime) {
  constexpr int kCallers = 4;
  constexpr int kCalls = 300;
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      ScopedPool pool;
      // One request per caller, reused for every call.
      Ref<cRequest> request = NewRequest(1, 0);
      for (int i = 0; i < kCalls; ++i) {
        const uint32_t tag = static_cast<uint32_t>(c * 100000 + i);
        request->SetKindAndTag(1, tag);
        request->SetResult(kAborted);
        if (server->Submit(scheduler, request) != kOk ||
            server->Works()->WaitFinished(request, 0) != kOk || request->Result() != tag * 2) {
          ++wrong;
        }
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(server->served.load(), kCallers * kCalls);
  EXPECT_FALSE(server->overlapped_.load());
  EXPECT_EQ(server->Works()->FinishedCount(), 0u);  // every caller took its answer
}

TEST_F(RoundTripTest, CallerThatGivesUpWithdrawsItsPendingRequest) {
  Ref<cRequest> blocking = NewRequest(2, 1);
  Ref<cRequest> late = NewRequest(1, 2);
  ASSERT_EQ(server->Submit(scheduler, blocking), kOk);
  server->entered.Pass();  // the server is inside the first request
  ASSERT_EQ(server->Submit(scheduler, late), kOk);
  EXPECT_EQ(server->Works()->WaitFinished(late, 10), kTimedOut);
  EXPECT_EQ(server->Works()->Withdraw(late, 0), kOk);  // still pending: dropped
  EXPECT_EQ(server->Works()->Withdraw(blocking, 10), kTimedOut);  // running
  server->gate.Open();
  EXPECT_EQ(server->Works()->Withdraw(blocking, 0), kOk);  // waited for
  EXPECT_EQ(blocking->Result(), 2u);
  EXPECT_EQ(late->Result(), kAborted);  // never served
  EXPECT_EQ(server->served.load(), 1);
}

TEST_F(RoundTripTest, StoppingServerReleasesEveryWaitingCaller) {
  Ref<cRequest> blocking = NewRequest(2, 1);
  Ref<cRequest> waiting = NewRequest(1, 2);
  ASSERT_EQ(server->Submit(scheduler, blocking), kOk);
  server->entered.Pass();
  ASSERT_EQ(server->Submit(scheduler, waiting), kOk);
  Status answer = kFailure;
  std::thread caller([&] { answer = server->Works()->WaitFinished(waiting, 0); });
  server->Works()->Close(true);
  server->Works()->FinishAll();
  caller.join();
  EXPECT_EQ(answer, kOk);
  EXPECT_EQ(waiting->Result(), kAborted);  // the preset result
  EXPECT_EQ(server->Submit(scheduler, NewRequest(1, 3)), kClosed);
  // The request the server is running is answered when the server is done.
  server->gate.Open();
  EXPECT_EQ(server->Works()->WaitFinished(blocking, 0), kOk);
  EXPECT_EQ(blocking->Result(), 2u);
  EXPECT_EQ(server->served.load(), 1);
}

}  // namespace
}  // namespace llk
