// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "wizard/WizardView.h"

namespace quarv::test {

// Each button maps to the spelling of its enumerator, and these strings are what `log` and `focus`
// hold, so tests compare against them; a value outside the three cases gives "?".
inline const char* buttonName(WizardButton button) {
    switch (button) {
    case WizardButton::Anterior: return "Anterior";
    case WizardButton::Seguinte: return "Seguinte";
    case WizardButton::Continuar: return "Continuar";
    }
    return "?";
}

// A window that remembers what the wizard asked of it and answers the boxes
// from queues the test fills. It starts as the real window does: the first
// step shown, only "&Seguinte >" of the three buttons enabled, "A&pagar"
// hidden, start line 2, preview ticked.
class FakeView : public WizardView {
public:
    // One call to messageBox, with its arguments copied into owned strings so the record outlives
    // the views it was given.
    struct Box {
        std::string text;
        MsgButtons buttons;
        MsgIcon icon;
        std::string title;
    };

    // Records every box. A box offering only Ok answers Ok without touching the queue, so queued
    // answers go only to boxes with a choice, and an empty queue answers No. Example: answers =
    // {Yes}, then an Ok box, a YesNo box and another YesNo box give Ok, Yes, No.
    MsgAnswer messageBox(std::string_view text, MsgButtons buttons, MsgIcon icon, std::string_view title) override {
        boxes.push_back({std::string(text), buttons, icon, std::string(title)});
        if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
        if (answers.empty()) return MsgAnswer::No;
        const MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    // Records prompt and title joined by "|", then hands out the queued texts in order, and an
    // empty string once `typed` runs out.
    std::string inputBox(std::string_view prompt, std::string_view title) override {
        inputs.push_back(std::string(prompt) + "|" + std::string(title));
        if (typed.empty()) return {};
        std::string t = typed.front();
        typed.pop_front();
        return t;
    }
    void setCaption(std::string_view c) override { caption = std::string(c); }
    void setSubtitle(std::string_view t) override { subtitle = std::string(t); }
    // The step is logged as its integer value, so the expected log text follows the order of the
    // Step enumerators.
    void showStep(Step s) override {
        step = s;
        log.push_back("show step " + std::to_string(static_cast<int>(s)));
    }
    // `enabled` keeps only the latest state of each button, while `log` keeps every change in
    // order, so tests can check both.
    void setButtonEnabled(WizardButton b, bool e) override {
        enabled[b] = e;
        log.push_back((e ? "enable " : "disable ") + std::string(buttonName(b)));
    }
    void focusButton(WizardButton b) override {
        focus = buttonName(b);
        log.push_back("focus " + focus);
    }
    void showDeleteButton() override { deleteShown = true; }
    std::string dataPath() const override { return data; }
    void setDataPath(std::string_view p) override { data = std::string(p); }
    std::string startLine() const override { return start; }
    void setStartLine(std::string_view l) override { start = std::string(l); }
    bool previewChecked() const override { return preview; }
    void setPreviewChecked(bool c) override { preview = c; }
    // selectedFile returns whatever name was last passed here, whether or not it appears in
    // `names`.
    void setFileList(const std::vector<std::string>& names, std::string_view selectedFileName) override {
        files = names;
        selectedName = std::string(selectedFileName);
    }
    std::string selectedFile() const override { return selectedName; }
    // Only the start of a reset is counted; endListReset records nothing.
    void beginListReset() override { ++resets; }
    void endListReset() override {}
    void listChecksChanged(std::size_t first, std::size_t last) override { changed.push_back({first, last}); }
    std::optional<std::size_t> selectedRow() const override { return selected; }
    // Later selectedRow calls return this row; focus becomes "list", which no buttonName result
    // equals.
    void showListHit(std::size_t row) override {
        selected = row;
        hits.push_back(row);
        focus = "list";
    }
    // An empty factory.
    ProgressFactory progressFactory() override { return {}; }
    // Every path is recorded; the result is `editorWorks`, which a test sets to false to make
    // opening fail.
    bool openInEditor(const std::string& path) override {
        edited.push_back(path);
        return editorWorks;
    }
    OpenFileDialog openFileDialog() override { return dialog; }
    void closeForm() override { ++closes; }

    // The fields are public so tests can preset answers and inspect effects; their defaults
    // reproduce the starting window described above the class.
    Step step = Step::Intro;
    std::map<WizardButton, bool> enabled{
        {WizardButton::Anterior, false}, {WizardButton::Seguinte, true}, {WizardButton::Continuar, false}};
    bool deleteShown = false;
    std::string caption, subtitle;
    std::string data;
    std::string start = "2";
    bool preview = true;
    std::vector<std::string> log;
    std::string focus;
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
