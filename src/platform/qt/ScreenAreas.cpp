// SPDX-License-Identifier: MIT
#include "ScreenAreas.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTableView>

#include "Banner.h"
#include "Twips.h"

namespace quarv::qt {

namespace {

// Names the widget and places it from twips. It returns the same pointer with its own type, so
// callers keep the concrete class.
template <class W>
W* place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(twRect(left, top, width, height));
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const char* text, int left, int top, int width, int height) {
    auto* l = place(new QLabel(QString::fromUtf8(text), parent), name, left, top, width, height);
    // Word wrap lets long captions run onto further lines inside their box, which starts at the
    // top-left.
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int left, int top, int width, int height) {
    return place(new QPushButton(QString::fromUtf8(caption), parent), name, left, top, width, height);
}

// Makes `l`'s font smaller, when it must, until its text fits `room` pixels on one line.
void fitOnOneLine(QLabel* l, int room) {
    // A font set in points reports a pixelSize of -1. The real pixel size is read through
    // QFontInfo first so the loop can step it down.
    QFont f = l->font();
    if (f.pixelSize() < 0) f.setPixelSize(QFontInfo(f).pixelSize());
    while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(l->text()) > room) f.setPixelSize(f.pixelSize() - 1);
    l->setFont(f);
}

QLabel* bandText(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height) {
    auto* l = place(new QLabel(text, parent), name, left, top, width, height);
    // White bold text on a transparent background lets the band's pictures show through behind the
    // label.
    l->setAttribute(Qt::WA_TranslucentBackground);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

}  // namespace

CaptionFirstCheckBox::CaptionFirstCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

QRect CaptionFirstCheckBox::indicatorRect() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    // The box takes the style's indicator size. It is centred vertically on the control, then
    // moved so its right side meets the control's right edge.
    QRect r(QPoint(), box.size());
    r.moveCenter(rect().center());
    r.moveRight(rect().right());
    return r;
}

// The style's primitives are drawn directly rather than calling QCheckBox::paintEvent, which puts
// the box on the left.
void CaptionFirstCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect box = indicatorRect();
    QStyleOptionButton indicator = option;
    indicator.rect = box;
    p.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);
    QStyleOptionButton caption = option;
    // The caption's area ends 2 px before the box, so long text never runs under the indicator.
    caption.rect = QRect(0, 0, box.left() - 2, height());
    p.drawControl(QStyle::CE_CheckBoxLabel, caption);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame surrounds only the caption text, widened by one pixel on each side, not
        // the whole control.
        focus.rect = style()
                         ->itemTextRect(fontMetrics(), caption.rect, Qt::AlignLeft | Qt::AlignVCenter, true, text())
                         .adjusted(-1, 0, 1, 0);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// Any point in the control toggles it, including the gap between caption and box, which the
// default hit test would ignore.
bool CaptionFirstCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

HeaderBand::HeaderBand(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Frame1"));
    // tw(-135) is -9, so the band starts 9 px left of the window edge. It is tw(9870) = 658 px
    // wide and tw(780) = 52 px tall, which cuts off the lower part of Image1's 70 px.
    setGeometry(twRect(-135, 0, 9870, 780));
    setFrameShape(QFrame::NoFrame);
    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setPixmap(bannerPicture());
    image1->setGeometry(0, 0, 600, 70);  // 9000 x 1050 twips; the band cuts off its lower part
    auto* image2 = new QLabel(this);
    image2->setObjectName(QStringLiteral("Image2"));
    image2->setPixmap(bannerEndPicture());
    // tw(8100) = 540, so the end picture covers x 540 to 580 and the filler starts at 581.
    image2->setGeometry(tw(8100), 0, 41, 70);
    // The band is wider than the pictures: after the end picture it takes the end
    // picture's last colour, over what Image1 still runs, so that no strip of
    // the banner shows between the end picture and the filler.
    auto* filler = new QWidget(this);
    filler->setObjectName(QStringLiteral("BandFiller"));
    filler->setAutoFillBackground(true);
    QPalette pal = filler->palette();
    pal.setColor(QPalette::Window, bannerEndPicture().toImage().pixelColor(40, 60));
    filler->setPalette(pal);
    // The filler is given the whole band width; the band clips it at its right edge.
    filler->setGeometry(image2->geometry().right() + 1, 0, width(), height());
    // Resulting order from bottom to top: Image1, then the filler, then Image2. The filler hides
    // Image1 past the end picture, while the end picture stays visible.
    filler->stackUnder(image2);
    image1->stackUnder(filler);
    QLabel* title = bandText(this, "Label18", QString::fromUtf8("Importação de Dados"), 495, 270, 2430, 285);
    label19_ = bandText(this, "Label19", QString(), 2385, 270, 6990, 375);
    // The subtitle starts where the title's box still runs: the title must end before it.
    fitOnOneLine(title, label19_->x() - title->x() - 4);
    // The subtitle takes the title's possibly reduced font, so both read at the same size.
    label19_->setFont(title->font());
    // The band watches the label's events itself, so a double-click on the subtitle emits
    // subtitleDoubleClicked. Returning true keeps the label from seeing that event.
    label19_->installEventFilter(this);
}

bool HeaderBand::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label19_ && event->type() == QEvent::MouseButtonDblClick) {
        emit subtitleDoubleClicked();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

StepFrame::StepFrame(QWidget* parent, const char* name) : QGroupBox(parent) {
    setObjectName(QString::fromLatin1(name));
    // All four steps share this rectangle; tw(-45) = -3 puts each one 3 px past the left edge.
    setGeometry(twRect(-45, 705, 9630, 5475));
}

IntroStep::IntroStep(QWidget* parent) : StepFrame(parent, "Passo1") {
    label(this, "Label1", "Este é o assistente que vai ajuda-lo a importar dados que necessita para a base de dados.",
          1440, 630, 6465, 615);
    label(this, "Label2", "O assistente vai executar as seguintes tarefas:", 1440, 1035, 5295, 375);
    label(this, "Label3", "1 - Recolher informações sobre o formato dos dados;", 2280, 1665, 4635, 375);
    label(this, "Label4", "2 - Recolher informação sobre a localização dos dados;", 2280, 2145, 6390, 375);
    label(this, "Label5", "3 - Verificar os dados a importar.", 2280, 2625, 6525, 375);
    label(this, "Label6", "Pressione na tecla 'Seguinte' para continuar com o processo de importação de dados.", 1440,
          4140, 6510, 375);
}

DefinitionsStep::DefinitionsStep(QWidget* parent) : StepFrame(parent, "Passo2") {
    label(this, "Label15", "1 - Selecione a origem de dados que pretende importar:", 1170, 585, 6435, 375);
    file1 = place(new QListWidget(this), "File1", 1485, 1125, 5910, 3405);
    file1->setSelectionMode(QAbstractItemView::SingleSelection);
    criar = button(this, "Command7", "&Criar", 7515, 1125, 975, 315);
    editar = button(this, "Command6", "&Editar", 7515, 1485, 975, 315);
    apagar = button(this, "Command5", "A&pagar", 7515, 1845, 975, 315);
    // Command5 is built but starts hidden.
    apagar->setVisible(false);
}

QWidget* DefinitionsStep::firstInput() const { return file1; }

DataFileStep::DataFileStep(QWidget* parent) : StepFrame(parent, "Passo3") {
    label(this, "Label17", "2 - Indique a localização do ficheiro a importar:", 1170, 585, 6480, 330);
    text1 = place(new QLineEdit(this), "Text1", 1440, 1305, 5910, 315);
    procurar = button(this, "Command8", "&Procurar", 7515, 1305, 1155, 315);
    QLabel* label14 = label(this, "Label14", "Começar a importar dados a partir da linha no.:", 1440, 2430, 3495, 255);
    // Text2 starts with the text "2".
    text2 = place(new QLineEdit(QStringLiteral("2"), this), "Text2", 4845, 2385, 435, 285);
    // The label's box runs under Text2: its text must end before Text2 starts.
    fitOnOneLine(label14, text2->x() - label14->x() - 2);
    preview = place(new CaptionFirstCheckBox(QString::fromUtf8("Visualizar os dados antes de começar:"), this),
                    "FXPreview", 1440, 3240, 3615, 285);
    // The preview check box starts ticked.
    preview->setChecked(true);
    label(this, "Label10", "Pressione na tecla 'Seguinte' para continuar com o processo de actualização de dados", 1440,
          4455, 6870, 375);
}

QWidget* DataFileStep::firstInput() const { return text1; }

ReviewStep::ReviewStep(QWidget* parent, QTableView* list) : StepFrame(parent, "Passo4") {
    label(this, "Label16", "3 - Verifique os dados que vão ser importados.", 360, 630, 7605, 330);
    procurar = button(this, "Command11", "Procurar", 7830, 315, 1410, 330);
    marcarTodos = button(this, "Command9", "Marcar Todos", 5220, 675, 1275, 330);
    marcar = button(this, "Command12", "Marcar", 6525, 675, 1275, 330);
    marcar->setToolTip(QString::fromUtf8("Marcar registos a partir do registo selecionado."));
    desmarcarTodos = button(this, "Command10", "Desmarcar Todos", 7830, 675, 1410, 330);
    // The table is created elsewhere and handed in. It is reparented here first, then named
    // ListView1 and placed inside this step.
    list->setParent(this);
    place(list, "ListView1", 315, 1035, 8925, 4125);
}

ButtonRow::ButtonRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ButtonRow"));
    // Only the row's own position is converted from twips here. The buttons' tops are 0 because
    // their positions are relative to the row.
    setGeometry(0, tw(6255), tw(9510), tw(405));
    cancelar = button(this, "Command1", "&Cancelar", 90, 0, 1410, 405);
    anterior = button(this, "Command2", "< &Anterior", 5130, 0, 1410, 405);
    seguinte = button(this, "Command3", "&Seguinte >", 6570, 0, 1410, 405);
    continuar = button(this, "Command4", "&Continuar", 8010, 0, 1410, 405);
    // Command2 and Command4 start disabled.
    anterior->setEnabled(false);
    continuar->setEnabled(false);
}

QPushButton* ButtonRow::navButton(WizardButton which) const {
    switch (which) {
    case WizardButton::Anterior: return anterior;
    case WizardButton::Seguinte: return seguinte;
    case WizardButton::Continuar: return continuar;
    }
    // Reached for any value outside the three cases, such as an integer cast to WizardButton. No
    // WizardButton maps to cancelar here.
    return nullptr;
}

}  // namespace quarv::qt
