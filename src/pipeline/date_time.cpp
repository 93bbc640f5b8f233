/*
 * Turns the system clock's UTC seconds into local days by adding the zone offset before dividing.
 */
#include "pipeline/date_time.h"

#include <chrono>
#include <ctime>

namespace orvista {

TDateTime SystemNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const double unixSeconds = duration<double>(now.time_since_epoch()).count();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  // tm_gmtoff is seconds east of UTC: two hours ahead gives 7200.
  localtime_r(&t, &local);
  // 25569 days lie between 1899-12-30 and 1970-01-01.
  return 25569.0 + (unixSeconds + static_cast<double>(local.tm_gmtoff)) / kSecondsPerDay;
}

}  // namespace orvista
