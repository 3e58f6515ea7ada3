// The board check's findings: one line each, OK, WARN or FAIL, with what to
// do for every WARN and FAIL; shown as a table or given as JSON.
#ifndef BRONT_CHECK_CHECK_REPORT_H_
#define BRONT_CHECK_CHECK_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

namespace bront::check {

// WARN: a call works, but something is worth a look. FAIL: a call would break.
enum class Verdict { kOk, kWarn, kFail };

struct Finding {
  Verdict verdict = Verdict::kOk;
  std::string subject;  // what was looked at: "drive table", "USER.LST", "C:\QBBS\"
  std::string fact;     // what was found
  std::string action;   // what to do; empty for OK
};

class CheckReport {
 public:
  void Ok(std::string subject, std::string fact);
  void Warn(std::string subject, std::string fact, std::string action);
  void Fail(std::string subject, std::string fact, std::string action);

  const std::vector<Finding>& findings() const { return findings_; }
  bool HasFailure() const;
  // 0 when nothing would break a call, 1 when something would.
  int ExitCode() const { return HasFailure() ? 1 : 0; }

  // One line a finding, the verdict first ("FAIL ", "WARN ", "OK   "), the
  // action on the next line after "  -> "; the verdicts in colour when asked.
  // A last line counts the warnings and failures.
  std::string Table(bool colour) const;
  // {"ok": bool, "findings": [{"verdict": "FAIL", "subject": ..., "fact": ..., "action": ...}]}
  std::string Json() const;

 private:
  std::vector<Finding> findings_;
};

std::string_view VerdictWord(Verdict verdict);
// A JSON string literal of the bytes: quotes, backslashes and control bytes
// escaped; bytes that are no UTF-8 taken as code page 437.
std::string JsonString(std::string_view bytes);

}  // namespace bront::check

#endif  // BRONT_CHECK_CHECK_REPORT_H_
