#pragma once

#include <QAbstractButton>
#include <QVariantMap>
#include <QWidget>

class HoverButton;
class SkinMenu;

// One tab of the strip: the category name, red accent with a short bar below when selected.
class CategoryTab : public QAbstractButton {
    Q_OBJECT
public:
    CategoryTab(const QString& id, const QString& name, QWidget* parent);
    QString id() const { return m_id; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QColor textColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_id;
    bool m_selected = false;
};

// The bar across the top of the record page: the category tabs ("全部" first), wrapped onto further
// lines when they do not fit, then the add button and the "more" button (spreadsheets and other
// password managers' files).
class CategoryTabStrip : public QWidget {
    Q_OBJECT
public:
    explicit CategoryTabStrip(QWidget* parent = nullptr);

    // Rebuilds the tabs when the list changed; marks the selected one.
    void setTabs(const QList<QVariantMap>& categories, const QString& selectedId);
    QList<CategoryTab*> tabs() const { return m_tabs; }
    SkinMenu* moreMenu() const { return m_menu; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tabClicked(const QString& id);
    void addClicked();
    void exportClicked();
    void importClicked();
    void templateClicked();
    // Other password managers' files.
    void peerImportClicked();
    void peerExportClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int placeAll(int width, bool apply) const;
    void applySkin();

    QList<CategoryTab*> m_tabs;
    QStringList m_tabKey;
    HoverButton* m_add;
    HoverButton* m_more;
    SkinMenu* m_menu;
};
