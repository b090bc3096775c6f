// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "ReadingSupport.h"

using namespace quarv;

// A single 100 MiB line followed by CRLF and "end" must still give two rows in both formats. The
// second row starting with "end" shows the huge line was split off correctly. In the TEXTO
// definitions, B ends at 2147483647, the largest 32-bit signed value.
TEST(SlowBadInput, ALineOf100MegabytesInEachFormat) {
    const std::string line(100u << 20, 'x');
    for (const std::string defs :
         {"Formato=DCSV\nnome_campo=A\nnome_campo=B\n",
          "Formato=TEXTO\nnome_campo=A\nini=1\nfim=10\nnome_campo=B\nini=11\nfim=2147483647\n"}) {
        SCOPED_TRACE(defs);
        const auto r = test::runLista(defs, line + "\r\nend", "1");
        EXPECT_EQ(r.outcome, ListaOutcome::Read);
        ASSERT_EQ(r.rs->RecordCount(), 2u);
        EXPECT_EQ(r.rows.back().substr(0, 3), "end");
    }
}
