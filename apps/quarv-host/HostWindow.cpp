// SPDX-License-Identifier: MIT
#include "HostWindow.h"

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Hands the wizard's call to the window while it exists. A wizard can outlive
// the window that opened it; its records then have nowhere to go, and the
// user is told so instead of the records vanishing without a word.
class WindowReceiver : public quarv::ImportReceiver {
public:
    // The window is held through a QPointer, which turns null once the HostWindow is destroyed.
    // That is how MakeImport tells a live window from a closed one.
    explicit WindowReceiver(HostWindow* window) : window_(window) {}
    void MakeImport(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t& flags,
                    const std::string& definitionsPath) override {
        if (window_) {
            window_->receive(rs, flags, definitionsPath);
        } else if (!definitionsPath.empty()) {
            // This branch is reached only for a real import, with a non-empty path, after the
            // window is gone. The records are dropped. The box has no parent, WA_DeleteOnClose
            // frees it when it is closed, and open() returns at once, so the wizard's call is not
            // held up. A cancel after the window closed shows nothing at all.
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Importação"),
                                        QStringLiteral("A janela que pediu a importação já foi fechada: "
                                                       "os registos não foram guardados."));
            box->setObjectName(QStringLiteral("orphanImport"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }
    }

private:
    QPointer<HostWindow> window_;
};

// A NULL shown as "NULL" in grey italics, so it is never taken for an empty text.
class NullShowingModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // A cell counts as NULL only when its source DisplayRole value is a null QVariant. An empty
    // string is not null, so it still shows as empty text. For a NULL cell the display, font and
    // foreground roles are replaced. Every other role, and every non-null cell, passes through
    // unchanged.
    QVariant data(const QModelIndex& index, int role) const override {
        const bool isNull = index.isValid() &&
                            (role == Qt::DisplayRole || role == Qt::FontRole || role == Qt::ForegroundRole) &&
                            QIdentityProxyModel::data(index, Qt::DisplayRole).isNull();
        if (!isNull) return QIdentityProxyModel::data(index, role);
        if (role == Qt::DisplayRole) return QStringLiteral("NULL");
        if (role == Qt::FontRole) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        // Only ForegroundRole can reach this line, because isNull already requires one of the
        // three roles and the other two have returned.
        return QColor(Qt::gray);
    }
};

}  // namespace

// store_ is built in the initializer list, so the status line below can already tell whether the
// database opened. A store that failed to open is not fatal: the window still appears, with the
// error in the status line.
HostWindow::HostWindow(QString definitionsFolder, const QString& databasePath, int busyTimeoutMs)
    : folder_(std::move(definitionsFolder)),
      store_(std::make_unique<ImportStore>(databasePath, QStringLiteral("quarv-host"), busyTimeoutMs)) {
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(QStringLiteral("Quarv — anfitrião de demonstração"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    auto* importButton = new QPushButton(QStringLiteral("Importar dados..."), central);
    importButton->setObjectName(QStringLiteral("importButton"));
    tables_ = new QComboBox(central);
    tables_->setObjectName(QStringLiteral("tables"));
    tables_->setMinimumWidth(200);
    top->addWidget(importButton);
    top->addWidget(new QLabel(QStringLiteral("Tabela:"), central));
    top->addWidget(tables_);
    top->addStretch();
    layout->addLayout(top);
    view_ = new QTableView(central);
    view_->setObjectName(QStringLiteral("records"));
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(view_);
    status_ = new QLabel(central);
    status_->setObjectName(QStringLiteral("status"));
    layout->addWidget(status_);
    setCentralWidget(central);
    resize(820, 520);

    status_->setText(store_->isOpen()
                         ? QStringLiteral("Base de dados: %1").arg(databasePath)
                         : QStringLiteral("Não foi possível abrir %1: %2").arg(databasePath, store_->lastError()));
    // Each click wraps this window in a new shared WindowReceiver. The wizard can keep that
    // receiver after the window is gone and still report the orphaned import.
    connect(importButton, &QPushButton::clicked, this, [this] {
        general_.Build(std::make_shared<WindowReceiver>(this), 0, "Dados de demonstração", folder_.toStdString());
    });
    // Empty text, as when the combo is cleared, is ignored, so showTable never gets a blank name.
    connect(tables_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!t.isEmpty()) showTable(t);
    });
    refreshTables({});
}

HostWindow::~HostWindow() {
    // The views let go of the database before it closes, so that nothing
    // still uses the connection when it is removed.
    view_->setModel(nullptr);
    // Both models are children of this window, but QObject would delete them only after this body
    // and after store_ has removed the connection. Deleting them here, proxy before its source,
    // keeps that order.
    delete shown_;
    delete model_;
    store_.reset();
}

void HostWindow::receive(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t& flags,
                         const std::string& definitionsPath) {
    // An empty definitions path is the wizard's cancel; nothing reaches the store.
    if (definitionsPath.empty()) {
        status_->setText(QStringLiteral("Importação cancelada"));
        return;
    }
    store_->MakeImport(rs, flags, definitionsPath);
    // ImportStore::MakeImport clears lastError first, so a non-empty error here means this import
    // was rolled back.
    if (!store_->lastError().isEmpty()) {
        status_->setText(QStringLiteral("Erro ao guardar: %1").arg(store_->lastError()));
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Erro ao guardar"),
                                    QStringLiteral("Os registos não foram guardados: %1.").arg(store_->lastError()),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("storeError"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    status_->setText(
        QStringLiteral("%1 registos recebidos na tabela %2.").arg(store_->lastRowCount()).arg(store_->lastTable()));
    refreshTables(store_->lastTable());
}

void HostWindow::refreshTables(const QString& select) {
    // Without the blocker, clear() and addItems() would emit currentTextChanged and rebuild the
    // models for passing entries. Instead, showTable runs once at the end.
    const QSignalBlocker block(tables_);
    tables_->clear();
    tables_->addItems(store_->tables());
    // With no table to select, the current text after refilling is the first table in the list, so
    // the first table is shown.
    const QString pick = !select.isEmpty() ? select : tables_->currentText();
    if (!pick.isEmpty()) {
        tables_->setCurrentText(pick);
        showTable(pick);
    }
}

// The view is detached first, so it never holds a deleted proxy. Then the old proxy and its source
// model are freed before new ones are built for the table.
void HostWindow::showTable(const QString& table) {
    view_->setModel(nullptr);
    delete shown_;
    delete model_;
    // Passing false takes the store's existing connection without trying to open it again.
    model_ = new QSqlTableModel(this, QSqlDatabase::database(store_->connectionName(), false));
    // The name is quoted, so names with spaces, parentheses or quotes, such as Clientes (2), still
    // work as the table.
    model_->setTable(ImportStore::quoteIdentifier(table));
    model_->setEditStrategy(QSqlTableModel::OnManualSubmit);
    // A failed select still installs the model. The view stays empty and the status line carries
    // the database's reason.
    if (!model_->select()) {
        status_->setText(
            QStringLiteral("Não foi possível mostrar a tabela %1: %2").arg(table, model_->lastError().text()));
    }
    shown_ = new NullShowingModel(this);
    shown_->setSourceModel(model_);
    view_->setModel(shown_);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}
