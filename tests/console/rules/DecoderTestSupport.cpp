/*
 * Runs each decode case on a copy of its starting working values, checking acceptance, the
 * returned updates and, where given, the final values.
 */
#include "DecoderTestSupport.h"

#include <gtest/gtest.h>

void ExpectDecodes(const std::vector<DecodeCase>& cases)
{
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(AcceptReply(c.reply));
        WorkingValues wv = c.before;
        EXPECT_EQ(DecodeReplyFrame(c.reply, c.code, wv, c.window), c.expected);
        if (c.after) {
            EXPECT_EQ(wv, *c.after);
        }
    }
}
