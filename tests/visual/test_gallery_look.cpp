// The themed blocks as they are drawn: the gallery page under Xvfb against a reference.
#include "support/image_compare.h"

#include <QPainter>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

// The Mirask module registers itself when libApp loads. This test uses it only through QML,
// so this reference keeps the linker from dropping the library.
extern void qml_register_types_Mirask();

// One slot compares the gallery page against a reference; the data-driven pair checks the
// comparison's own thresholds on synthetic images.
class TestGalleryLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void galleryMatchesReference();
    void comparison_data();
    void comparison();
};

void TestGalleryLook::initTestCase()
{
    // Taking the address keeps the library's registration function, and so the Mirask module,
    // linked in.
    volatile auto keepModule = &qml_register_types_Mirask;
    Q_UNUSED(keepModule);
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void TestGalleryLook::galleryMatchesReference()
{
    QQuickView view;
    QStringList warnings;
    connect(view.engine(), &QQmlEngine::warnings, this, [&](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            warnings << error.toString();
    });
    view.engine()->addImportPath(QStringLiteral(MIRASK_QML_IMPORT_DIR));
    // The window takes its size from the gallery's root item, which is then checked to be 720 by
    // 860.
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    // Black shows through wherever the gallery draws nothing, so the reference does not depend on
    // the platform's default window colour.
    view.setColor(Qt::black);
    view.setSource(QUrl::fromLocalFile(QStringLiteral(GALLERY_QML)));
    QCOMPARE(view.status(), QQuickView::Ready);
    QCOMPARE(view.size(), QSize(720, 860));

    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The effects fill their offscreen textures over the first frames.
    QSignalSpy frames(&view, &QQuickWindow::frameSwapped);
    // The loop gives up after 100 tries of about 20 ms; update forces a frame when the scene is
    // otherwise idle.
    for (int tries = 0; frames.count() < 4 && tries < 100; ++tries) {
        view.update();
        QTest::qWait(20);
    }
    QVERIFY(frames.count() >= 4);

    const QImage shot = view.grabWindow();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    const QString failure = checkAgainstReference(
        shot, QStringLiteral(MIRASK_REFERENCE_DIR "/gallery.png"), QStringLiteral("gallery"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// How the tolerant comparison judges changes to a 200×100 dark image.
void TestGalleryLook::comparison_data()
{
    // Each row gives the size of the actual image, the area painted over the base colour, the
    // colour painted, and whether the comparison should pass.
    QTest::addColumn<QSize>("actualSize");
    QTest::addColumn<QRect>("changedArea");
    QTest::addColumn<QColor>("changedTo");
    QTest::addColumn<bool>("matches");

    const QColor base(0x13, 0x0A, 0x21);
    // An empty QRect paints nothing, so the actual image equals the reference.
    QTest::newRow("identical") << QSize(200, 100) << QRect() << base << true;
    // Every channel is one step higher across the whole image, which the comparison must accept.
    QTest::newRow("rounding everywhere")
        << QSize(200, 100) << QRect(0, 0, 200, 100) << QColor(0x14, 0x0B, 0x22) << true;
    // Nine white pixels out of 200 * 100 = 20000, about 0.045% of the image, must still pass.
    QTest::newRow("a few stray pixels")
        << QSize(200, 100) << QRect(0, 0, 9, 1) << QColor(Qt::white) << true;
    // A block of 12 * 10 = 120 pixels, 0.6% of the image, in a far colour must fail.
    QTest::newRow("a small block in another colour")
        << QSize(200, 100) << QRect(10, 10, 12, 10) << QColor(0x00, 0xF0, 0xFF) << false;
    // Every channel is four steps higher everywhere, which must fail even though no single pixel
    // differs much.
    QTest::newRow("a faint shift everywhere")
        << QSize(200, 100) << QRect(0, 0, 200, 100) << QColor(0x17, 0x0E, 0x25) << false;
    QTest::newRow("another size") << QSize(201, 100) << QRect() << base << false;
}

void TestGalleryLook::comparison()
{
    QFETCH(QSize, actualSize);
    QFETCH(QRect, changedArea);
    QFETCH(QColor, changedTo);
    QFETCH(bool, matches);

    const QColor base(0x13, 0x0A, 0x21);
    QImage reference(200, 100, QImage::Format_ARGB32);
    reference.fill(base);
    QImage actual(actualSize, QImage::Format_ARGB32);
    actual.fill(base);
    // The temporary QPainter is destroyed at the end of the statement, so the painting is finished
    // before the images are compared.
    QPainter(&actual).fillRect(changedArea, changedTo);

    const ImageDiff diff = compareImages(actual, reference);
    // The images match only if both the mean difference and the fraction of changed pixels stay
    // below the thresholds from image_compare.h.
    const bool within = diff.meanDelta < maxMeanDelta && diff.changedFraction < maxChangedFraction;
    QVERIFY2(within == matches, qPrintable(diff.describe()));
}

QTEST_MAIN(TestGalleryLook)
#include "test_gallery_look.moc"
