import { useEffect, useRef, useState, type ChangeEvent } from "react";
import { Icon } from "../ui/Icon";
import { Modal } from "../ui/Modal";
import { Button, Spinner, StatusLine } from "../ui/primitives";
import {
  ICON_API_UNAVAILABLE,
  ICON_BACKGROUND,
  builtinIconCatalogue,
  defaultProfileIcon,
  filterCatalogue,
  loadIconCatalogue,
  type CatalogueEntry,
  type ProfileIconRecord,
} from "./profileIcons";
import "../styles/profileIcons.css";

export function ProfileIcon({ icon, size = 52 }: { icon?: ProfileIconRecord | null; size?: number }) {
  const record = icon ?? defaultProfileIcon();
  const kind = record.customImage ? "has-photo" : record.symbol ? "has-symbol" : "is-empty";
  return (
    <span
      className={`profile-custom-icon ${kind}`}
      style={{ width: size, height: size, background: record.customImage ? "transparent" : record.background || ICON_BACKGROUND }}
    >
      {record.customImage ? (
        <img src={record.customImage} alt="" />
      ) : record.symbol ? (
        <img src={record.symbol} alt="" />
      ) : (
        <span className="profile-empty-cube">
          <Icon name="package" size={Math.round(size * 0.58)} />
        </span>
      )}
    </span>
  );
}

export function ProfileIconPicker({ value, onChange }: { value: ProfileIconRecord; onChange: (icon: ProfileIconRecord) => void }) {
  const [open, setOpen] = useState(false);
  const [catalogue, setCatalogue] = useState<CatalogueEntry[]>(() => builtinIconCatalogue());
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [search, setSearch] = useState("");
  const upload = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return undefined;
    let current = true;
    setLoading(true);
    setError("");
    loadIconCatalogue()
      .then((list) => current && setCatalogue(list))
      .catch(() => current && setError(ICON_API_UNAVAILABLE))
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [open]);

  const choose = (entry: CatalogueEntry) => {
    onChange({ background: ICON_BACKGROUND, symbol: entry.url });
    setOpen(false);
  };

  const onUpload = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    const reset = () => {
      event.target.value = "";
      setOpen(false);
    };
    if (!file || !file.type.startsWith("image/")) return reset();
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result === "string") onChange({ background: ICON_BACKGROUND, customImage: reader.result });
      reset();
    };
    reader.onerror = reset;
    reader.readAsDataURL(file);
  };

  return (
    <>
      <button type="button" className="profile-icon-trigger" aria-label="Select profile icon" onClick={() => setOpen(true)}>
        <ProfileIcon icon={value} size={74} />
        <span className="profile-icon-hover">Select icon</span>
        <span className="profile-icon-edit">
          <Icon name="edit" size={24} />
        </span>
      </button>
      <Modal open={open} title="Select icon" width="large" className="profile-icon-select-modal" onClose={() => setOpen(false)}>
        <div className="profile-icon-toolbar">
          <div>
            <strong>Minecraft icons</strong>
            <p>Choose a block or item from the Minecraft catalogue.</p>
          </div>
          <Button variant="secondary" onClick={() => upload.current?.click()}>
            <Icon name="download" size={16} /> Upload image
          </Button>
          <input ref={upload} type="file" accept="image/*" hidden onChange={onUpload} />
        </div>
        <label className="profile-icon-api-search">
          <Icon name="search" size={17} />
          <input value={search} placeholder="Search blocks and items…" onChange={(event) => setSearch(event.target.value)} />
          {loading ? <Spinner size={16} /> : null}
        </label>
        {error ? (
          <StatusLine tone="amber" icon="warning">
            {error}
          </StatusLine>
        ) : null}
        <div className="profile-icon-symbols profile-icon-select-grid">
          {filterCatalogue(catalogue, search).map((entry) => (
            <button key={`${entry.type}:${entry.id}`} type="button" title={entry.name} onClick={() => choose(entry)}>
              <img src={entry.url} alt={entry.name} loading="lazy" />
              <span>{entry.name}</span>
            </button>
          ))}
        </div>
      </Modal>
    </>
  );
}
