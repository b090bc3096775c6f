// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "definitions/ReadingState.h"
#include "reading/ReadingDriver.h"
#include "reading/RecordSet.h"
#include "reading/ReviewList.h"
#include "wizard/ImportReceiver.h"
#include "wizard/StepMachine.h"
#include "wizard/WizardView.h"

namespace quarv {

// Everything one import wizard knows and does, without a window: the form's
// variables, the step machine, the definitions file management, the reading,
// the review list operations and the hand-off to the host. The window forwards
// its events here and draws what the WizardView calls tell it to.
//
// Every handler runs under the wizard's error trap (module "frmWizard", the
// handler's name): an error is reported and the handler ends.
class WizardController {
public:
    // The values Build hands over, in Build's order, and where the component lives.
    struct Setup {
        std::shared_ptr<ImportReceiver> ReturnObject;  // may be null
        std::int32_t Flags = 0;
        std::string Descrit;    // Build's Caption
        std::string Folder;     // definitions folder, relative to ownFolder unless absolute
        std::string ownFolder;  // the base of relative folders (chooseDefinitionsBase)
        FormatTable formats{};  // the formats the wizard reads, with their readers
    };

    WizardController(WizardView& view, Setup setup);
    ~WizardController();
    WizardController(const WizardController&) = delete;
    WizardController& operator=(const WizardController&) = delete;

    // Runs at the end of Form_Load (the form's font); set by the component.
    std::function<void()> fontRoutine;

    // --- form events
    void Form_Load();
    // Whether the window must stay open (the Cancel argument).
    bool Form_Unload();
    void Command1_Click();  // "&Cancelar"
    void Command2_Click();  // "< &Anterior"
    void Command3_Click();  // "&Seguinte >"
    void File1_DblClick();
    void Command4_Click();   // "&Continuar"
    void Command5_Click();   // "A&pagar"
    void Command6_Click();   // "&Editar"
    void Command7_Click();   // "&Criar"
    void Command8_Click();   // "&Procurar" (data file)
    void Command9_Click();   // "Marcar Todos"
    void Command10_Click();  // "Desmarcar Todos"
    void Command11_Click();  // "Procurar" (search the list)
    void Command12_Click();  // "Marcar"
    void ListView1_KeyDown(std::int16_t& KeyCode, std::int16_t& Shift);
    void ListView1_BeforeLabelEdit(bool& Cancel);
    // Whether the focus must stay in Text2 (the Cancel argument).
    bool Text2_Validate();
    void Label19_DblClick();

    bool Run_Defs(std::int32_t& Frame);
    void Run_Lista();

    // --- state, for the window and for tests
    Step CurrentStep() const { return step_; }
    bool Finalizado() const { return finalizado_; }
    const std::string& Descrit() const { return setup_.Descrit; }
    const std::string& DefinitionsFile() const { return definitionsFile_; }
    const std::string& DataFile() const { return dataFile_; }
    const std::string& SearchText() const { return searchText_; }
    std::string windowCaption() const;
    std::string definitionsFolder() const;
    std::string definitionsPath(const std::string& name) const;
    // The record set, created empty when there is none.
    std::shared_ptr<RecordSet>& rsTemp();
    ReviewList& list() { return list_; }
    const ReviewList& list() const { return list_; }
    const ReadingState& readingState() const { return reading_; }

    static constexpr std::int16_t kKeyF3 = 114;

private:
    void moveTo(Step step);
    void refreshFileList(std::string_view select = {});
    void next();
    void notifyChecks(std::size_t first);
    // MakeImport with an argument of the host's own, so that nothing that runs
    // while the host works changes the record set under it; `rs` takes what
    // the host leaves in the argument.
    void callReceiver(std::shared_ptr<RecordSet>& rs, std::int32_t& flags, const std::string& path);
    // Row test of the search, from row `start` (0-based); the first hit or nullopt.
    std::optional<std::size_t> findFrom(std::size_t start) const;

    WizardView& view_;
    Setup setup_;
    bool finalizado_ = false;
    // The host's MakeImport is running: the window stays as it is until it
    // returns, whatever the host lets happen meanwhile.
    bool hostCallRunning_ = false;
    Step step_ = Step::Intro;
    std::string definitionsFile_;
    std::string dataFile_;
    std::string searchText_;
    std::shared_ptr<RecordSet> rsTemp_;
    ReviewList list_;
    ReadingState reading_;
};

}  // namespace quarv
