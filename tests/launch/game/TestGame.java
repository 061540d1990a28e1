import java.io.*;
import java.net.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.*;

/**
 * A stand-in for the game's client for launch tests. It records its arguments, working folder and
 * environment in "testgame-record.txt" in its working folder, then does what "testgame-mode.txt"
 * there says: "exit N", "stay" (until killed), "log FILE N" (prints FILE's text, then exits N),
 * "bridge VERB..." (sends each request line to the account bridge and records the answers).
 */
public class TestGame {
    public static void main(String[] args) throws Exception {
        Path here = Paths.get("").toAbsolutePath();
        StringBuilder out = new StringBuilder();
        out.append("main\t").append(TestGame.class.getName()).append('\n');
        out.append("cwd\t").append(here).append('\n');
        for (String a : args) out.append("arg\t").append(a).append('\n');
        for (String p : new String[] {"java.library.path", "java.class.path", "minecraft.launcher.brand", "skerryclient.hud", "fabric.marker", "forge.marker"})
            out.append("prop\t").append(p).append('=').append(System.getProperty(p)).append('\n');
        TreeMap<String, String> env = new TreeMap<>(System.getenv());
        for (Map.Entry<String, String> e : env.entrySet())
            out.append("env\t").append(e.getKey()).append('=').append(e.getValue()).append('\n');
        Files.write(here.resolve("testgame-record.txt"), out.toString().getBytes(StandardCharsets.UTF_8));

        Path modeFile = here.resolve("testgame-mode.txt");
        String mode = Files.exists(modeFile) ? new String(Files.readAllBytes(modeFile), StandardCharsets.UTF_8).trim() : "exit 0";
        String[] words = mode.split(" ");
        switch (words[0]) {
            case "stay":
                System.out.println("staying");
                System.out.flush();
                while (true) Thread.sleep(1000);
            case "log":
                System.out.print(new String(Files.readAllBytes(Paths.get(words[1])), StandardCharsets.UTF_8));
                System.out.flush();
                System.exit(Integer.parseInt(words[2]));
            case "bridge":
                talkToBridge(here, Arrays.copyOfRange(words, 1, words.length));
                System.exit(words.length > 1 && words[words.length - 1].equals("exit.complete") ? 1 : 0);
            default:
                System.exit(Integer.parseInt(words[1]));
        }
    }

    static void talkToBridge(Path here, String[] methods) throws Exception {
        String value = System.getenv("SKERRYCLIENT_ACCOUNT_BRIDGE");
        int colon = value.indexOf(':');
        int port = Integer.parseInt(value.substring(0, colon));
        String token = value.substring(colon + 1);
        StringBuilder answers = new StringBuilder();
        for (String method : methods) {
            try (Socket s = new Socket("127.0.0.1", port)) {
                s.setSoTimeout(5000);
                OutputStream o = s.getOutputStream();
                String line = "{\"token\":\"" + token + "\",\"method\":\"" + method + "\"}\n";
                o.write(line.getBytes(StandardCharsets.UTF_8));
                o.flush();
                BufferedReader r = new BufferedReader(new InputStreamReader(s.getInputStream(), StandardCharsets.UTF_8));
                answers.append(method).append('\t').append(r.readLine()).append('\n');
            }
        }
        Files.write(here.resolve("testgame-bridge.txt"), answers.toString().getBytes(StandardCharsets.UTF_8));
    }
}
