// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "definitions/DefinitionsReader.h"

namespace quarv {

class ReadingContext;

// Reads the data file of one format into the records of a reading. The
// driver asks for the fields first, declares them in the record set and the
// review list, and then lets the reader read.
class FormatReader {
public:
    virtual ~FormatReader() = default;

    // The names of the records' fields, declared before the data file at
    // `dataPath` is opened for reading: the definitions' fields, unless a
    // format takes them from elsewhere (a header row of the data file).
    virtual std::vector<std::string> declareFields(const Definitions& defs, const std::string& dataPath) const {
        (void)dataPath;
        return defs.fields;
    }

    // Reads the context's data file: starts the progress display, opens the
    // record set, makes the records through the context's record services
    // (ReadingContext) and ends the display. Raises VbError; the driver's
    // error path then ends the display and keeps the records stored.
    virtual void read(ReadingContext& ctx) const = 0;
};

}  // namespace quarv
