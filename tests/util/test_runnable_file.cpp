// Which files may run commands when the desktop opens them: by name and by
// content, so a renamed program is caught too.
#include "util/runnable_file.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace aktenhort;

// One table drives one test. Rows with the plain text content and an expected true show that the
// name alone is enough; the ELF row named as a pdf shows that the content alone is enough.
class RunnableFileTest : public QObject {
    Q_OBJECT

private slots:
    void byNameAndContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("runs");
        // The literal is split after \x7f because the E of ELF is itself a hex digit and would be
        // read into the escape. The zeros fill it up to 64 bytes.
        const QByteArray elf = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(57, '\0');
        const QByteArray pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(24, '\0');
        const QByteArray text = "Hallo\n";
        QTest::newRow("pdf") << "Bericht.pdf" << pdf << false;
        QTest::newRow("picture") << "Foto.png" << png << false;
        QTest::newRow("text") << "notiz.txt" << text << false;
        // The same four bytes as the java archive below: for ZIP content the name has to decide.
        QTest::newRow("office document") << "Brief.docx" << QByteArray("PK\x03\x04", 4) << false;
        QTest::newRow("shell script") << "setup.sh" << QByteArray("#!/bin/sh\nrm -rf ~\n") << true;
        QTest::newRow("script without ending")
            << "LIESMICH" << QByteArray("#!/bin/sh\necho hallo\n") << true;
        QTest::newRow("python") << "tool.py" << text << true;
        QTest::newRow("desktop entry") << "start.desktop" << text << true;
        QTest::newRow("java archive") << "app.jar" << QByteArray("PK\x03\x04", 4) << true;
        QTest::newRow("appimage") << "Tool.AppImage" << elf << true;
        QTest::newRow("linux program") << "programm" << elf << true;
        QTest::newRow("program named as a pdf") << "Rechnung.pdf" << elf << true;
        // The length is given because the literal holds a zero byte; without it the array would
        // end after three bytes.
        QTest::newRow("windows program") << "Rechnung.exe" << QByteArray("MZ\x90\0", 4) << true;
        QTest::newRow("windows program in capitals") << "SETUP.EXE" << text << true;
        QTest::newRow("batch file") << "start.bat" << text << true;
        QTest::newRow("powershell") << "skript.ps1" << text << true;
        QTest::newRow("windows shortcut") << "Verknüpfung.lnk" << text << true;
        QTest::newRow("installer") << "setup.msi" << text << true;
    }

    void byNameAndContent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, runs);
        // A new folder for each row, removed with its file when the row ends.
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the buffered bytes; before that, a reader opening the path could find
        // the file still empty.
        file.close();
        QCOMPARE(mayRunCode(file.fileName()), runs);
    }
};

QTEST_GUILESS_MAIN(RunnableFileTest)
#include "test_runnable_file.moc"
