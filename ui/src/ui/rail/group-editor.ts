// What a marker group shows: the taxonomy's sections, each with the block
// entity and entity types it lists, as the World Data panel's group editor
// offers them. Pure look-ups over the taxonomy.

import { MARKER_SECTIONS, type MarkerSection } from "../../lib/marker-taxonomy";
import type { MarkerGroup } from "../../state/types";

export interface EditorType {
  kind: "be" | "entity";
  type: string;
  label: string;
  hint: string;
}

export interface EditorSection {
  id: string;
  label: string;
  types: EditorType[];
}

/** A type's label: its id with blanks for underscores, the first letter capitalised. */
export function typeLabel(type: string): string {
  const text = type.replace(/_/g, " ");
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function typesOf(section: MarkerSection): EditorType[] {
  const own: EditorType[] = [
    ...section.beTypes.map((type): EditorType => ({ kind: "be", type, label: typeLabel(type), hint: "block entity" })),
    ...section.entityTypes.map((type): EditorType => ({ kind: "entity", type, label: typeLabel(type), hint: "entity" })),
  ];
  return [...own, ...(section.children ?? []).flatMap(typesOf)];
}

/** The editor's sections, one per top-level section of the taxonomy. */
export const EDITOR_SECTIONS: readonly EditorSection[] = MARKER_SECTIONS.map((s) => ({ id: s.id, label: s.label, types: typesOf(s) }));

export function hasType(group: MarkerGroup, t: EditorType): boolean {
  return (t.kind === "be" ? group.beTypes : group.entityTypes).includes(t.type);
}

/** How many of a section's types a group shows. */
export function selectedCount(group: MarkerGroup, section: EditorSection): number {
  return section.types.filter((t) => hasType(group, t)).length;
}

/** The group's type lists with some types added or removed. */
export function withTypes(group: MarkerGroup, types: EditorType[], on: boolean): Pick<MarkerGroup, "beTypes" | "entityTypes"> {
  const change = (list: string[], kind: "be" | "entity") => {
    const picked = types.filter((t) => t.kind === kind).map((t) => t.type);
    return on ? [...list, ...picked.filter((t) => !list.includes(t))] : list.filter((t) => !picked.includes(t));
  };
  return { beTypes: change(group.beTypes, "be"), entityTypes: change(group.entityTypes, "entity") };
}

/** A new group's colour: the first quick colour no group uses, else the first. */
export function freeQuickColour(groups: MarkerGroup[], quick: readonly string[]): string {
  const used = new Set(groups.map((g) => g.color.toLowerCase()));
  return quick.find((c) => !used.has(c.toLowerCase())) ?? quick[0];
}

/** A new group's id: 8 random base-36 characters. */
export function newGroupId(random: () => number = Math.random): string {
  let id = "";
  for (let i = 0; i < 8; i++) id += Math.floor(random() * 36).toString(36);
  return id;
}
