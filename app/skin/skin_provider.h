#pragma once

#include <QBrush>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// Kinds of skins; every built-in skin is official.
enum class SkinCategory { official };

// One skin: a background fill and the colour roles every page draws with. Never changes once made.
struct SkinItem {
    QBrush background; // a plain colour in every built-in skin; pages needing a colour take .color()
    QString name;
    QColor previewIconColor;
    QColor panelColor;
    QColor textColor;
    QColor accentColor;
    QColor onAccentColor;
    QColor titleColor;
    SkinCategory category = SkinCategory::official;
    QColor inputFillColor;
    QColor inputTextColor;
    QColor inputHintColor;
    QColor inputIconColor;
    QColor tagColor;
    QColor tagTextColor;
    QColor cardColor;
    QColor borderColor;
    QColor selectedColor;
    QColor onSelectedColor;
    QColor hoverColor;
};

// A colour role of a skin, for widgets that are told which role to use.
using SkinRole = QColor SkinItem::*;

// "colour at N %": the colour with its alpha replaced (not multiplied) by 255 * N / 100, rounded to
// the nearest whole number with halves away from zero. Every widget takes translucent roles this way.
QColor colorAt(const QColor& color, int percent);

// The observable skin state: the three built-in skins and which one is current. Every start begins
// with the dark skin; the choice is never stored.
class SkinProvider : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultSkinIndex = 2;

    explicit SkinProvider(QObject* parent = nullptr);

    // The one instance of the run, created on first use.
    static SkinProvider& instance();

    const QList<SkinItem>& skins() const { return m_skins; }
    int selectedSkinIndex() const { return m_selectedSkinIndex; }
    const SkinItem& currentSkin() const { return m_skins.at(m_selectedSkinIndex); }

    // Valid indexes always notify, also the current one; any other index is ignored silently.
    void changeSkin(int index);

    static QList<SkinItem> builtInSkins();

Q_SIGNALS:
    void changed();

private:
    const QList<SkinItem> m_skins;
    int m_selectedSkinIndex = kDefaultSkinIndex;
};

// The current skin of the run.
inline const SkinItem& currentSkin() {
    return SkinProvider::instance().currentSkin();
}

// Runs apply now and after every skin change while context lives, then repaints context when it
// is a widget. Hidden widgets are recoloured too, so they show the new skin when brought forward.
void followSkin(QObject* context, std::function<void()> apply = {});
