// Notifications of the object database: an event is raised under a mask that tells observers which
// phase it is (the framework uses 0x1555555555555555 before a change and 0x2AAAAAAAAAAAAAAA after).
//
// Every raised event is recorded in the "RSeNotifier" log as "<event's description> mask=0x<16 hex>",
// in the order raised, so that tests read back exactly what was announced.
#pragma once

#include <cstdint>
#include <string>

class RSeEvent {
 public:
  RSeEvent() = default;
  virtual ~RSeEvent() = default;
  RSeEvent(const RSeEvent&) = default;
  RSeEvent& operator=(const RSeEvent&) = default;

  // One line naming the event and its values (UTF-8).
  virtual std::string Describe() const = 0;
};

// Called synchronously for every raised event, in registration order; an observer may write the
// result fields an event offers for it.
class RSeNotificationObserver {
 public:
  virtual ~RSeNotificationObserver() = default;
  virtual void OnNotify(const RSeEvent& event, uint64_t mask) = 0;
};

class RSeNotifier {
 public:
  static constexpr uint64_t kBeforeMask = 0x1555555555555555ull;
  static constexpr uint64_t kAfterMask = 0x2AAAAAAAAAAAAAAAull;

  static void NotifyOf(const RSeEvent& event, uint64_t mask);
  static void AddObserver(RSeNotificationObserver* observer);
  static void RemoveObserver(RSeNotificationObserver* observer);
};
