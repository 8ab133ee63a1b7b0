#pragma once
#include "support/app_error.h"

// Failures of reading a stored row, a peer's map or a stored setting into a record or value.
// Callers either let them reach the user or keep their previous value.

// A required key is missing or null, or a key holds a value of another kind.
class TypeError : public AppError {
public:
    using AppError::AppError;
};

// A text that should hold a date-time (or another format) does not parse.
class FormatError : public AppError {
public:
    using AppError::AppError;
};

// A stored enumeration index lies outside the enumeration.
class RangeError : public AppError {
public:
    using AppError::AppError;
};
