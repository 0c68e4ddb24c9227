// The World Data panel: "Show Markers", the marker groups with their editor,
// and the marker Y filter.

import { button, el } from "../../lib/dom";
import { GROUP_QUICK_COLOURS } from "../../lib/marker-taxonomy";
import { yCentre, type Action } from "../../state/reducers";
import type { MarkerGroup, PageState } from "../../state/types";
import type { PanelHandle, RailContext } from "./context";
import { EDITOR_SECTIONS, freeQuickColour, hasType, newGroupId, selectedCount, withTypes } from "./group-editor";
import { nameWithRenameButton } from "./rename";
import { Binder, checkRow, collapsible, section } from "./widgets";

export function mountWorldDataPanel(ctx: RailContext): PanelHandle {
  const { store } = ctx;
  const dispatch = (a: Action) => store.dispatch(a);
  const binder = new Binder();
  const editing = new Set<string>();
  const openSections = new Map<string, Set<string>>();
  let confirmReset = false;
  const rerender = () => {
    groupsPart.dataset.sig = "";
    binder.run(store.getState());
  };

  const update = (id: string, changes: Partial<MarkerGroup>) => dispatch({ type: "UPDATE_MARKER_GROUP", id, changes });

  const editor = (g: MarkerGroup): HTMLElement => {
    let open = openSections.get(g.id);
    if (!open) {
      open = new Set(EDITOR_SECTIONS.filter((sec) => selectedCount(g, sec) > 0).map((sec) => sec.id));
      openSections.set(g.id, open);
    }
    const sections = EDITOR_SECTIONS.map((sec) => {
      const n = selectedCount(g, sec);
      const all = el("input", { attrs: { type: "checkbox", "aria-label": `${sec.label}: all or none` } });
      all.checked = n === sec.types.length;
      all.indeterminate = n > 0 && n < sec.types.length;
      all.addEventListener("click", (ev) => ev.stopPropagation());
      all.addEventListener("change", () => update(g.id, withTypes(g, sec.types, all.checked)));
      const body = el(
        "div",
        { class: "rail-sub" },
        sec.types.map((t) => {
          const cb = el("input", { attrs: { type: "checkbox", "data-type": `${t.kind}:${t.type}` } });
          cb.checked = hasType(g, t);
          cb.addEventListener("change", () => update(g.id, withTypes(g, [t], cb.checked)));
          return el("label", { class: "rail-check", title: `${t.label} — ${t.hint}` }, [cb, el("span", { class: "rail-label", text: t.label })]);
        }),
      );
      const title = el("span", { class: "editor-section-title" }, [all, " ", sec.label, " ", el("span", { class: "rail-hint", text: `${n}/${sec.types.length}` })]);
      const sectionOpen = open!;
      return collapsible(title, body, sectionOpen.has(sec.id), (isOpen) => {
        if (isOpen) sectionOpen.add(sec.id);
        else sectionOpen.delete(sec.id);
      });
    });
    const quick = el(
      "div",
      { class: "rail-choice quick-colours" },
      GROUP_QUICK_COLOURS.map((c) => {
        const b = button("", () => update(g.id, { color: c }), { class: "rail-swatch", title: c, attrs: { "aria-label": c } });
        b.style.background = c;
        return b;
      }),
    );
    return el("div", { class: "group-editor" }, [el("h4", { text: "What to show" }), ...sections, el("div", { class: "rail-hint", text: "Quick color" }), quick]);
  };

  const groupRow = (s: PageState, g: MarkerGroup): HTMLElement => {
    const enabled = el("input", { attrs: { type: "checkbox", "data-group": g.id }, title: "Show this group on the map" });
    enabled.title = "Show this group on the map";
    enabled.checked = s.view.enabledMarkerGroups.includes(g.id);
    enabled.addEventListener("change", () => dispatch({ type: "SET_MARKER_GROUP", id: g.id, enabled: enabled.checked }));
    const colour = el("input", { class: "rail-swatch", title: "Change color", attrs: { type: "color", "aria-label": "Change color" } });
    colour.value = /^#[0-9a-f]{6}$/i.test(g.color) ? g.color : "#888888";
    colour.addEventListener("change", () => update(g.id, { color: colour.value }));
    const isEditing = editing.has(g.id);
    // A click on the name ticks the group, as a check box's label does; renaming has its own button.
    const named = nameWithRenameButton(g.name, () => enabled.click(), "Rename group", (name) => update(g.id, { name }));
    return el("li", { attrs: { "data-group-row": g.id } }, [
      el("div", { class: "rail-item" }, [
        el("div", { class: "rail-item-head" }, [
          enabled,
          colour,
          named.name,
          named.rename,
          button("✕", () => dispatch({ type: "DELETE_MARKER_GROUP", id: g.id }), { class: "rail-small", title: "Delete group", attrs: { "aria-label": "Delete group" } }),
          button(isEditing ? "▾" : "▸", () => {
            if (isEditing) editing.delete(g.id);
            else editing.add(g.id);
            rerender();
          }, { class: "rail-small", title: isEditing ? "Collapse" : "Edit group", attrs: { "aria-label": isEditing ? "Collapse" : "Edit group" } }),
        ]),
        isEditing ? editor(g) : null,
      ]),
    ]);
  };

  const groupsPart = el("div", { class: "marker-groups" });
  binder.on((s) => {
    const sig = JSON.stringify([s.view.markerGroupDefs, s.view.enabledMarkerGroups, [...editing], confirmReset]);
    if (groupsPart.dataset.sig === sig) return;
    groupsPart.dataset.sig = sig;
    const reset = confirmReset
      ? el("div", { class: "rail-choice" }, [
          el("span", { text: "Reset?" }),
          button("Yes", () => {
            confirmReset = false;
            editing.clear();
            openSections.clear();
            dispatch({ type: "RESET_MARKER_GROUPS" });
            rerender();
          }),
          button("Cancel", () => {
            confirmReset = false;
            rerender();
          }),
        ])
      : button("Reset to Defaults", () => {
          confirmReset = true;
          rerender();
        });
    groupsPart.replaceChildren(
      el("ul", { class: "rail-list" }, s.view.markerGroupDefs.map((g) => groupRow(s, g))),
      el("div", { class: "rail-panel-actions" }, [
        button("+ Add Group", () => {
          const groups = store.getState().view.markerGroupDefs;
          dispatch({ type: "ADD_MARKER_GROUP", group: { id: newGroupId(), name: "New Group", color: freeQuickColour(groups, GROUP_QUICK_COLOURS), beTypes: [], entityTypes: [] } });
        }),
        reset,
      ]),
    );
  });

  // ---- Y filter ----
  const yBadge = el("span", { class: "rail-badge" });
  const caveBadge = el("span", { class: "rail-badge", text: "also filtering chunk data", title: "This is the same Y range Cave Mode is using for chunk rendering" });
  binder.on((s) => {
    const centre = yCentre(s);
    const frozen = !s.view.yFilterLockedToPlayer && s.view.yFilterAnchorY !== null;
    yBadge.hidden = centre === null || !s.view.markerYFilterEnabled;
    yBadge.textContent = `Y ${centre}` + (frozen ? " ❄" : "");
    yBadge.title = frozen ? "Window frozen at this Y" : "Window follows the player";
    caveBadge.hidden = !(s.view.caveMode && s.view.markerYFilterEnabled);
  });

  const markerTip = (s: PageState) => `Block entities (chests, spawners, signs…) and entities — requires zoom ≥ ${s.view.markerMinZoom}`;
  const showMarkers = checkRow(binder, "Show Markers", { checked: (s) => s.view.showMarkers, onChange: () => dispatch({ type: "TOGGLE_MARKERS" }), name: "showMarkers" });
  binder.on((s) => {
    showMarkers.title = markerTip(s);
  });
  const content = el("div", {}, [
    showMarkers,
    section("Marker Types", [groupsPart], [
      button("All", () => dispatch({ type: "SET_ALL_MARKER_GROUPS", enabled: true }), { class: "rail-small" }),
      button("None", () => dispatch({ type: "SET_ALL_MARKER_GROUPS", enabled: false }), { class: "rail-small" }),
    ]),
    section("Y filter", [
      el("div", { class: "rail-row-with-hint" }, [
        checkRow(binder, "Y filter", {
          kind: "check",
          name: "markerYFilterEnabled",
          checked: (s) => s.view.markerYFilterEnabled,
          onChange: (enabled) => dispatch({ type: "SET_MARKER_Y_FILTER", enabled }),
        }),
        yBadge,
        caveBadge,
      ]),
      el("p", { class: "rail-hint", text: "Adjust the range on the map's Y-filter gauge (top-left)" }),
    ]),
  ]);
  const noWorld = el("p", { class: "rail-empty", text: "Open a world to view its data." });
  binder.on((s) => {
    const hasWorld = s.world.levelDatPath !== null;
    content.hidden = !hasWorld;
    noWorld.hidden = hasWorld;
  });
  const element = el("div", { class: "rail-panel-body world-data-panel" }, [noWorld, content]);
  binder.run(store.getState());
  const unsubscribe = store.subscribe((s) => binder.run(s));
  return { element, destroy: unsubscribe };
}
