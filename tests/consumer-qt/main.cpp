// records DATABASE OUTDIR: shows the table "labels" of an SQLite file one
// record at a time in a form made in Qt Designer, the column "code" bound to
// a line edit and to the barcode widget (its user property, the caption),
// and saves a grab of the barcode widget for each record as
// OUTDIR/record-N.png. A refused drawing fails the program.
#include <QApplication>
#include <QDataWidgetMapper>
#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <cstdio>

#include "ui_RecordForm.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: records DATABASE OUTDIR\n");
        return 2;
    }
    QApplication app(argc, argv);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    QSqlTableModel model(nullptr, db);
    model.setTable(QStringLiteral("labels"));
    model.setSort(0, Qt::AscendingOrder);
    if (!model.select()) {
        std::fprintf(stderr, "%s\n", qPrintable(model.lastError().text()));
        return 1;
    }

    QWidget form;
    Ui::RecordForm ui;
    ui.setupUi(&form);
    QString refused;
    QObject::connect(ui.kordix, &KordixWidget::drawingRefused, [&](const QString& text) { refused = text; });
    QDataWidgetMapper mapper;
    mapper.setModel(&model);
    const int column = model.fieldIndex(QStringLiteral("code"));
    mapper.addMapping(ui.code, column);
    mapper.addMapping(ui.kordix, column);  // the user property: the caption
    form.show();

    for (int row = 0; row < model.rowCount(); ++row) {
        mapper.setCurrentIndex(row);
        QApplication::processEvents();
        const QImage shot = ui.kordix->grab().toImage();
        QApplication::processEvents();
        if (!refused.isEmpty()) {
            std::fprintf(stderr, "record %d refused: %s\n", row + 1, qPrintable(refused));
            return 1;
        }
        // White around the grab: the quiet zone a reader needs.
        QImage page(shot.width() + 40, shot.height() + 40, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.drawImage(20, 20, shot);
        painter.end();
        const QString path = QStringLiteral("%1/record-%2.png").arg(QString::fromLocal8Bit(argv[2])).arg(row + 1);
        if (!page.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s: %s (%dx%d)\n", qPrintable(path), qPrintable(ui.kordix->caption()), shot.width(),
                    shot.height());
    }
    return 0;
}
