/*
 * Holds the user documentation as a list of paragraphs and hands it out as one string, joined with
 * carriage returns. The list is built on the first call and kept for later ones, while the joined
 * string is made anew each time, so a caller may change its copy freely.
 */
#include "help/help_text.h"

#include <QStringList>

QString helpText()
{
    // A comma after a QStringLiteral ends a paragraph; the quoted pieces inside one are glued
    // together by the compiler with nothing between them. A piece that breaks off in mid-sentence
    // therefore has to end in a space, or two words run together.
    static const QStringList paragraphs = {
        QStringLiteral(
            "Orelode was developed to find the number of Hits (string occurrences) within a large text.  "
            "To use Orelode, use File > Open to select the text file or paste the plain text to be searched into "
            "the window, enter the strings (case-sensitive) into the fields (28 fields provided) and click on the "
            "\"Start Mining\" button.  Hits will be shown to the left of each string.  The contents of the 28 "
            "search fields are saved when you quit and restored when you relaunch.  Note:  If you use the paste "
            "text option, type five return characters before you paste to offset the red line correctly."),
        QStringLiteral(
            "There is an Ad Hoc search capability.  To use this capability, type the search string "
            "(case-sensitive) into the Ad Hoc String field and click on the \"Ad Hoc\" button.  Hits will be shown "
            "above the \"Ad Hoc\" button.  The Ad Hoc String is not saved between sessions."),
        QStringLiteral(
            "There is also a Find capability.  To use this capability, type the search string (case-insensitive) "
            "into the Find String and click on the \"Find\" button.  The Find string will be displayed in the "
            "middle of the text window (above the red line).  This helps you see the raw data around the search "
            "string.  The Row number and the Char # (start of string) are displayed.  You can click on the "
            "\"Find Next\" button to find the next occurrence of the string.  The occurrence number is indicated "
            "above the \"Find\" button.  When all occurrences have been displayed, the \"Find\" button will be "
            "highlighted.  The Find String is not saved between sessions."),
        QStringLiteral(
            "The total number of text characters is displayed.  Clicking on the \"Reset\" button clears the text "
            "window, Hits, the Ad Hoc and Find strings, the Char #, the Scroll Row number and the Find Row "
            "number.  Clicking on the \"Clear Hits\" button clears just the Hits."),
        QStringLiteral(
            "For large text files, moving the scrollbar results in large movements.  \"Fine Scroll Up\" and "
            "\"Fine Scroll Down\" buttons move the text one row at a time.  The \"Scroll Row:\" number reflects "
            "the current row number above the red line when these Scroll buttons or the Find/Find Next buttons "
            "are used."),
        QStringLiteral(
            "Orelode is optimized for speed.  A search of one million characters for 28 strings takes "
            "approximately one second."),
        QStringLiteral("The Orelode icon was drawn for Orelode by its own developers."),
    };
    // join() puts the separator only between paragraphs, so the seven here get six separators and
    // the text neither starts nor ends with an empty line. For two paragraphs "a" and "b" the
    // result is "a\r\rb": the first return ends the line of "a", the second makes the empty line.
    return paragraphs.join(QStringLiteral("\r\r"));
}
