#pragma once

#include <QString>

// The user documentation shown in the Help window: paragraphs separated by
// two carriage returns, as the text has always been stored.
QString helpText();
