// SPDX-License-Identifier: MIT
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>

#include "wizard/StepMachine.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;

namespace quarv::qt {

// The areas of the wizard window. Each builds its controls with their object
// names, captions and places; the form wires them to the wizard's logic.

// A check box whose caption starts at its left edge and whose box stands at
// its right edge, however wide the control is (FXPreview).
class CaptionFirstCheckBox : public QCheckBox {
public:
    CaptionFirstCheckBox(const QString& text, QWidget* parent);
    // Where the box is drawn.
    QRect indicatorRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

// Frame1: the band across the top with the two pictures, the title and Label19.
class HeaderBand : public QFrame {
    Q_OBJECT
public:
    explicit HeaderBand(QWidget* parent);
    QLabel* subtitle() const { return label19_; }

signals:
    void subtitleDoubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label19_;
};

// A step frame: no caption, one of four at the same place below the band.
class StepFrame : public QGroupBox {
public:
    StepFrame(QWidget* parent, const char* name);
    // The control the user types in first when the step shows; null when the step asks nothing.
    virtual QWidget* firstInput() const { return nullptr; }
};

class IntroStep : public StepFrame {
public:
    explicit IntroStep(QWidget* parent);
};

class DefinitionsStep : public StepFrame {
public:
    explicit DefinitionsStep(QWidget* parent);
    QWidget* firstInput() const override;
    QListWidget* file1;
    QPushButton* criar;   // Command7
    QPushButton* editar;  // Command6
    QPushButton* apagar;  // Command5
};

class DataFileStep : public StepFrame {
public:
    explicit DataFileStep(QWidget* parent);
    QWidget* firstInput() const override;
    QLineEdit* text1;
    QPushButton* procurar;  // Command8
    QLineEdit* text2;
    QCheckBox* preview;  // FXPreview
};

class ReviewStep : public StepFrame {
public:
    ReviewStep(QWidget* parent, QTableView* list);
    QPushButton* procurar;        // Command11
    QPushButton* marcarTodos;     // Command9
    QPushButton* marcar;          // Command12
    QPushButton* desmarcarTodos;  // Command10
};

// The four buttons along the bottom of the form.
class ButtonRow : public QWidget {
public:
    explicit ButtonRow(QWidget* parent);
    QPushButton* navButton(WizardButton which) const;
    QPushButton* cancelar;   // Command1
    QPushButton* anterior;   // Command2
    QPushButton* seguinte;   // Command3
    QPushButton* continuar;  // Command4
};

}  // namespace quarv::qt
