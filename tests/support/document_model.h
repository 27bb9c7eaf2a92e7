#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// A plain string with the same edits as a TextDocument and whole copies for
// undo: what the document must always agree with, in its tests and its
// fuzzer. An edit inside a group joins the group's one undo step.
struct DocumentModel {
    std::string text;
    std::vector<std::string> undo;
    std::vector<std::string> redo;
    int depth = 0;
    bool openEdited = false;
    std::string openBefore;

    // Like the document, an edit that changes no byte is no step, and any
    // other is, even one that leaves the same text.
    void edit(std::string next, bool changed)
    {
        if (!changed)
            return;
        redo.clear();
        if (depth == 0) {
            undo.push_back(text);
        } else if (!openEdited) {
            openBefore = text;
            openEdited = true;
        }
        text = std::move(next);
    }
    void close()
    {
        depth = 0;
        if (openEdited)
            undo.push_back(openBefore);
        openEdited = false;
    }
    void insert(std::uint64_t at, const std::string& bytes)
    {
        at = std::min<std::uint64_t>(at, text.size());
        edit(text.substr(0, at) + bytes + text.substr(at), !bytes.empty());
    }
    void erase(std::uint64_t at, std::uint64_t length)
    {
        at = std::min<std::uint64_t>(at, text.size());
        length = std::min<std::uint64_t>(length, text.size() - at);
        std::string next = text;
        next.erase(at, length);
        edit(std::move(next), length > 0);
    }
    void begin() { ++depth; }
    void end()
    {
        if (depth > 0 && --depth == 0)
            close();
    }
    bool stepBack()
    {
        close();
        if (undo.empty())
            return false;
        redo.push_back(text);
        text = undo.back();
        undo.pop_back();
        return true;
    }
    bool stepForward()
    {
        close();
        if (redo.empty())
            return false;
        undo.push_back(text);
        text = redo.back();
        redo.pop_back();
        return true;
    }
};

