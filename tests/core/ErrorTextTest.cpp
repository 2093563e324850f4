/*
 * Checks describe(). An Error subclass shows its own message, CancelledError a fixed text, and a
 * standard exception its UTF-8 what() decoded. A captured exception_ptr reads the same way, and a
 * thrown non-exception value gives the caller's fallback.
 */
#include "core/ErrorText.h"
#include "core/Error.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class Refusal : public Error {
public:
    Refusal() : Error(QStringLiteral(u"Refusé — “a.mp4”")) {}
};

TEST(ErrorText, ShowsAnErrorsMessageOtherwiseWhatItSays)
{
    EXPECT_EQ(describe(Refusal()), QStringLiteral(u"Refusé — “a.mp4”"));
    EXPECT_EQ(describe(CancelledError()), QStringLiteral("Cancelled."));
    EXPECT_EQ(describe(std::runtime_error("d\xc3\xa9j\xc3\xa0 vu")), QStringLiteral(u"déjà vu"));
}

TEST(ErrorText, ACapturedFailureReadsTheSameAndAnythingElseReadsAsUnknown)
{
    const QString unknown = QStringLiteral("unknown error");
    EXPECT_EQ(describe(std::make_exception_ptr(Refusal()), unknown), QStringLiteral(u"Refusé — “a.mp4”"));
    EXPECT_EQ(describe(std::make_exception_ptr(std::logic_error("bad")), unknown), QStringLiteral("bad"));
    EXPECT_EQ(describe(std::make_exception_ptr(42), unknown), unknown);
}

} // namespace
