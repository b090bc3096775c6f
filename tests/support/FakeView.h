// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "wizard/WizardView.h"

namespace quarv::test {

// A window that remembers what the wizard asked of it and answers the boxes
// from queues the test fills.
class FakeView : public WizardView {
public:
    struct Box {
        std::string text;
        MsgButtons buttons;
        MsgIcon icon;
        std::string title;
    };

    FakeView() {
        for (const char* c : {"Passo1", "Command1", "Command3", "Command6", "Command7"}) visible[c] = enabled[c] = true;
        for (const char* c : {"Passo2", "Passo3", "Passo4", "Command5"}) visible[c] = false;
        enabled["Command2"] = enabled["Command4"] = false;
        texts["Text2"] = "2";
    }

    MsgAnswer messageBox(std::string_view text, MsgButtons buttons, MsgIcon icon, std::string_view title) override {
        boxes.push_back({std::string(text), buttons, icon, std::string(title)});
        if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
        if (answers.empty()) return MsgAnswer::No;
        const MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string inputBox(std::string_view prompt, std::string_view title) override {
        inputs.push_back(std::string(prompt) + "|" + std::string(title));
        if (typed.empty()) return {};
        std::string t = typed.front();
        typed.pop_front();
        return t;
    }
    void setEnabled(std::string_view c, bool e) override {
        enabled[std::string(c)] = e;
        log.push_back((e ? "enable " : "disable ") + std::string(c));
    }
    void setVisible(std::string_view c, bool v) override { visible[std::string(c)] = v; }
    void setFocus(std::string_view c) override {
        focus = std::string(c);
        log.push_back("focus " + focus);
    }
    void setWindowCaption(std::string_view c) override { caption = std::string(c); }
    void setText(std::string_view c, std::string_view t) override { texts[std::string(c)] = std::string(t); }
    std::string text(std::string_view c) const override {
        const auto it = texts.find(std::string(c));
        return it == texts.end() ? std::string() : it->second;
    }
    bool previewChecked() const override { return preview; }
    void setPreviewChecked(bool c) override { preview = c; }
    void setFileList(const std::vector<std::string>& names, std::string_view selectedFileName) override {
        files = names;
        selectedName = std::string(selectedFileName);
    }
    std::string selectedFile() const override { return selectedName; }
    void beginListReset() override { ++resets; }
    void endListReset() override {}
    void listChecksChanged(std::size_t first, std::size_t last) override {
        changed.push_back({first, last});
    }
    std::optional<std::size_t> selectedRow() const override { return selected; }
    void showListHit(std::size_t row) override {
        selected = row;
        hits.push_back(row);
        focus = "ListView1";
    }
    ProgressFactory progressFactory() override { return {}; }
    bool openInEditor(const std::string& path) override {
        edited.push_back(path);
        return editorWorks;
    }
    OpenFileDialog openFileDialog() override { return dialog; }
    void closeForm() override { ++closes; }

    std::map<std::string, bool> enabled, visible;
    std::map<std::string, std::string> texts;
    std::vector<std::string> log;
    std::string focus, caption;
    bool preview = true;
    std::vector<std::string> files;
    std::string selectedName;
    std::deque<MsgAnswer> answers;
    std::deque<std::string> typed;
    std::vector<Box> boxes;
    std::vector<std::string> inputs;
    std::optional<std::size_t> selected;
    std::vector<std::size_t> hits;
    std::vector<std::pair<std::size_t, std::size_t>> changed;
    std::vector<std::string> edited;
    bool editorWorks = true;
    OpenFileDialog dialog;
    int closes = 0;
    int resets = 0;
};

}  // namespace quarv::test
