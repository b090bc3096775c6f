// SPDX-License-Identifier: MIT
#include "HostWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Forwards the wizard's calls to the store and tells the window.
class NotifyingReceiver : public quarv::ImportReceiver {
public:
    NotifyingReceiver(std::shared_ptr<ImportStore> store, std::function<void()> done)
        : store_(std::move(store)), done_(std::move(done)) {}
    void MakeImport(std::shared_ptr<quarv::RecordSet>& rs, std::int32_t& flags,
                    const std::string& definitionsPath) override {
        store_->MakeImport(rs, flags, definitionsPath);
        if (!definitionsPath.empty()) done_();
    }

private:
    std::shared_ptr<ImportStore> store_;
    std::function<void()> done_;
};

}  // namespace

HostWindow::HostWindow(QString definitionsFolder, const QString& databasePath)
    : folder_(std::move(definitionsFolder)), store_(std::make_shared<ImportStore>(databasePath)) {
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

    status_->setText(store_->isOpen() ? QStringLiteral("Base de dados: %1").arg(databasePath)
                                      : QStringLiteral("Não foi possível abrir %1: %2")
                                            .arg(databasePath, store_->lastError()));
    connect(importButton, &QPushButton::clicked, this, [this] {
        auto receiver = std::make_shared<NotifyingReceiver>(store_, [this] { receiveImport(); });
        general_.Build(receiver, 0, "Dados de demonstração", folder_.toStdString());
    });
    connect(tables_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!t.isEmpty()) showTable(t);
    });
    refreshTables({});
}

void HostWindow::receiveImport() {
    if (!store_->lastError().isEmpty()) {
        status_->setText(QStringLiteral("Erro ao guardar: %1").arg(store_->lastError()));
        return;
    }
    refreshTables(store_->lastTable());
    status_->setText(QStringLiteral("%1 registos recebidos na tabela %2.")
                         .arg(store_->lastRowCount())
                         .arg(store_->lastTable()));
}

void HostWindow::refreshTables(const QString& select) {
    const QSignalBlocker block(tables_);
    tables_->clear();
    tables_->addItems(store_->tables());
    const QString pick = !select.isEmpty() ? select : tables_->currentText();
    if (!pick.isEmpty()) {
        tables_->setCurrentText(pick);
        showTable(pick);
    }
}

void HostWindow::showTable(const QString& table) {
    delete model_;
    model_ = new QSqlTableModel(this, QSqlDatabase::database(store_->connectionName(), false));
    model_->setTable(ImportStore::quoteIdentifier(table));
    model_->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model_->select();
    view_->setModel(model_);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}
