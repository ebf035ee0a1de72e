#include "window/failure_texts.h"

#include <array>
#include <string_view>
#include <utility>

namespace tdwl {

namespace {

constexpr auto kSentences = std::to_array<std::pair<FailureKind, std::string_view>>({
    {FailureKind::Connection, "تعذر الاتصال بموقع تداول. تأكد من اتصالك بالإنترنت."},
    {FailureKind::TimeLimit, "انتهت المهلة المحددة قبل أن يكتمل تحميل البيانات."},
    {FailureKind::PortalStatus, "رد موقع تداول برسالة خطأ بدلاً من الصفحة المطلوبة."},
    {FailureKind::NotAQuotePage, "وصلت من موقع تداول صفحة لا تحمل الأسعار."},
    {FailureKind::ReferenceDatabase, "تعذرت قراءة قاعدة بيانات أسماء الشركات (tdwl.mdb)."},
    {FailureKind::OutputFolder, "تعذرت كتابة ملف الأسعار في مجلده."},
});

QString Cause(const FailedRun& run) { return QString::fromLocal8Bit(run.cause.c_str()); }

}  // namespace

QString FailureSentence(FailureKind kind) {
  for (const auto& [k, text] : kSentences) {
    if (k == kind) return QString::fromUtf8(text.data(), qsizetype(text.size()));
  }
  return {};
}

QString FailureDetails(const FailedRun& run) {
  const QString sentence = FailureSentence(run.kind);
  return sentence.isEmpty() ? Cause(run) : sentence + QLatin1Char('\n') + Cause(run);
}

QString FailureTooltip(const FailedRun& run) {
  const QString sentence = FailureSentence(run.kind);
  QString html;
  if (!sentence.isEmpty()) html += QStringLiteral("<p dir=\"rtl\">") + sentence + "</p>";
  return html + QStringLiteral("<p dir=\"ltr\">") + Cause(run).toHtmlEscaped() + "</p>";
}

}  // namespace tdwl
